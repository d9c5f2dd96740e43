#pragma once
// A stand-in for Mesa's software driver in the thread checker's own test: a shared library named like
// the driver, whose threads race with the program or among themselves (FakeDriverOwn.c,
// FakeDriverClient.c say how).

#ifdef __cplusplus
extern "C" {
#endif

// Two of the driver's own threads write the driver's own buffer with no order the sanitizer can see:
// the hand-over between them is a flag in code built without the sanitizer, as in the real driver.
// Every access is a C library call made by the driver.
void fake_driver_own_race(void);

// A thread of the driver reads the caller's buffer, as the driver reads client memory after the call
// that handed it over has returned; fake_driver_finish waits for that thread.
void fake_driver_read_client_buffer(const int* buffer, int count);
void fake_driver_finish(void);

#ifdef __cplusplus
}
#endif
