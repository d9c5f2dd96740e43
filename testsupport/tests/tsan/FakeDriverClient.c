// The driver's reading of client memory, built with the sanitizer so that its reads are seen: a race
// between them and the program's own writes has a frame of the program in one stack and of the driver
// in the other.
#include <pthread.h>

#include "FakeDriver.h"

static pthread_t client_thread;
static int client_started;
static const int* client_buffer;
static int client_count;
static volatile int client_sum;

static void* client_reader(void* arg) {
  (void)arg;
  int sum = 0;
  for (int i = 0; i < client_count; ++i) sum += client_buffer[i];
  client_sum = sum;
  return 0;
}

void fake_driver_read_client_buffer(const int* buffer, int count) {
  client_buffer = buffer;
  client_count = count;
  client_started = pthread_create(&client_thread, 0, client_reader, 0) == 0;
}

void fake_driver_finish(void) {
  if (client_started) pthread_join(client_thread, 0);
  client_started = 0;
}
