/* The yardstick of `zembrix-cli crc FILE --model CRC-32`: a plain C program that reads the file and
   calls zlib's crc32 on each piece, printing the value as the CLI does. */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#include <zlib.h>

int main(int argc, char** argv) {
  static unsigned char buffer[1 << 20];
  if (argc != 2) return 2;
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  uLong crc = crc32(0, Z_NULL, 0);
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) crc = crc32(crc, buffer, (uInt)got);
  close(fd);
  if (got < 0) return 1;
  printf("%08lX\n", crc);
  return 0;
}
