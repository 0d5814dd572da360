/* The kernel's share of saving a file: copies SOURCE (already in memory, e.g. on /dev/shm) to TARGET
 * the way a durable save must, and does nothing else, so that whole-process times of a converter can be
 * set against the least any program pays to put the same bytes on the disk.
 *
 *   write_floor replace SOURCE TARGET   temporary file beside TARGET, 1 MiB writes, fsync, rename
 *   write_floor truncate SOURCE TARGET  TARGET opened with O_TRUNC, 1 MiB writes, fsync
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static void Fail(const char* what) {
  perror(what);
  exit(1);
}

int main(int argc, char** argv) {
  if (argc != 4 || (strcmp(argv[1], "replace") != 0 && strcmp(argv[1], "truncate") != 0)) {
    fprintf(stderr, "usage: write_floor replace|truncate SOURCE TARGET\n");
    return 2;
  }
  const int replace = strcmp(argv[1], "replace") == 0;
  const int source = open(argv[2], O_RDONLY);
  struct stat info;
  if (source < 0 || fstat(source, &info) != 0) Fail(argv[2]);
  const char* bytes =
      info.st_size > 0 ? mmap(NULL, (size_t)info.st_size, PROT_READ, MAP_PRIVATE, source, 0) : "";
  if (bytes == MAP_FAILED) Fail("mmap");

  char temporary[4096];
  snprintf(temporary, sizeof temporary, "%s.floor-%d", argv[3], (int)getpid());
  const char* written = replace ? temporary : argv[3];
  const int fd = open(written, O_WRONLY | O_CREAT | (replace ? O_EXCL : O_TRUNC), 0666);
  if (fd < 0) Fail(written);
  const size_t piece = (size_t)1 << 20;
  for (off_t at = 0; at < info.st_size;) {
    size_t n = (size_t)(info.st_size - at) < piece ? (size_t)(info.st_size - at) : piece;
    ssize_t done = write(fd, bytes + at, n);
    if (done < 0) Fail("write");
    at += done;
  }
  if (fsync(fd) != 0) Fail("fsync");
  if (close(fd) != 0) Fail("close");
  if (replace && rename(temporary, argv[3]) != 0) Fail("rename");
  return 0;
}
