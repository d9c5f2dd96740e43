// The driver's own race, built without the sanitizer and without the compiler's built-in memset, like
// the real driver: the sanitizer sees only the C library calls, through its interceptors, and nothing
// of the flag that orders them.
#include <pthread.h>
#include <sched.h>
#include <string.h>

#include "FakeDriver.h"

static char own_buffer[256];
static volatile int own_written;

static void* own_worker(void* arg) {
  (void)arg;
  memset(own_buffer, 1, sizeof own_buffer);
  own_written = 1;
  return 0;
}

void fake_driver_own_race(void) {
  pthread_t thread;
  if (pthread_create(&thread, 0, own_worker, 0) != 0) return;
  while (!own_written) sched_yield();
  memset(own_buffer, 2, sizeof own_buffer);
  pthread_join(thread, 0);
}
