/* A preload library that records every attempt of the process to reach a machine
   other than this one, so that a test can require there were none.

   Each attempt is appended as one line to the file named by RECORD_NETWORK_TO:
   a connect, sendto, sendmsg or sendmmsg to an Internet address outside loopback
   (127.0.0.0/8, ::1, ::ffff:127.0.0.0/104), and a getaddrinfo of a name that is
   not localhost or a loopback address. Name lookups are wrapped because the C
   library's resolver sends its queries through internal calls that no preload
   library sees: a lookup is the first visible step towards the Internet. The
   calls themselves go on unchanged. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#define EXPORTED __attribute__((visibility("default")))

static void record(const char* call, const char* target) {
  const char* path = getenv("RECORD_NETWORK_TO");
  if (path == NULL) return;
  char line[512];
  const int length = snprintf(line, sizeof line, "%s %s\n", call, target);
  if (length <= 0) return;
  const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  /* One write per line: lines of concurrent threads stay whole. */
  ssize_t written = write(fd, line, (size_t)length < sizeof line ? (size_t)length : sizeof line);
  (void)written;
  close(fd);
}

static int isLoopbackIpv4(const struct in_addr* address) {
  return (ntohl(address->s_addr) >> 24) == 127;
}

static int isLoopbackIpv6(const struct in6_addr* address) {
  if (IN6_IS_ADDR_LOOPBACK(address)) return 1;
  return IN6_IS_ADDR_V4MAPPED(address) && address->s6_addr[12] == 127;
}

/* Records `address` unless it is loopback or no Internet address at all. */
static void recordAddress(const char* call, const struct sockaddr* address) {
  if (address == NULL) return;
  char text[INET6_ADDRSTRLEN + 8];
  if (address->sa_family == AF_INET) {
    const struct sockaddr_in* v4 = (const struct sockaddr_in*)address;
    if (isLoopbackIpv4(&v4->sin_addr)) return;
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    snprintf(text + strlen(text), sizeof text - strlen(text), ":%u", ntohs(v4->sin_port));
  } else if (address->sa_family == AF_INET6) {
    const struct sockaddr_in6* v6 = (const struct sockaddr_in6*)address;
    if (isLoopbackIpv6(&v6->sin6_addr)) return;
    text[0] = '[';
    inet_ntop(AF_INET6, &v6->sin6_addr, text + 1, sizeof text - 1);
    snprintf(text + strlen(text), sizeof text - strlen(text), "]:%u", ntohs(v6->sin6_port));
  } else {
    return;
  }
  record(call, text);
}

static int isLoopbackName(const char* name) {
  if (name == NULL) return 1; /* the loopback address itself, or a wildcard to listen on */
  if (strcasecmp(name, "localhost") == 0 || strcasecmp(name, "localhost.") == 0) return 1;
  struct in_addr v4;
  struct in6_addr v6;
  if (inet_pton(AF_INET, name, &v4) == 1) return isLoopbackIpv4(&v4);
  if (inet_pton(AF_INET6, name, &v6) == 1) return isLoopbackIpv6(&v6);
  return 0;
}

/* The file exists from the start, so that a test can tell that this library was
   loaded at all. */
__attribute__((constructor)) static void createRecord(void) {
  const char* path = getenv("RECORD_NETWORK_TO");
  if (path == NULL) return;
  const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
}

static void* next(const char* name) { return dlsym(RTLD_NEXT, name); }

EXPORTED int connect(int fd, const struct sockaddr* address, socklen_t length) {
  static int (*real)(int, const struct sockaddr*, socklen_t);
  if (real == NULL) real = next("connect");
  recordAddress("connect", address);
  return real(fd, address, length);
}

EXPORTED ssize_t sendto(int fd, const void* buffer, size_t size, int flags,
                        const struct sockaddr* address, socklen_t length) {
  static ssize_t (*real)(int, const void*, size_t, int, const struct sockaddr*, socklen_t);
  if (real == NULL) real = next("sendto");
  recordAddress("sendto", address);
  return real(fd, buffer, size, flags, address, length);
}

EXPORTED ssize_t sendmsg(int fd, const struct msghdr* message, int flags) {
  static ssize_t (*real)(int, const struct msghdr*, int);
  if (real == NULL) real = next("sendmsg");
  if (message != NULL) recordAddress("sendmsg", (const struct sockaddr*)message->msg_name);
  return real(fd, message, flags);
}

EXPORTED int sendmmsg(int fd, struct mmsghdr* messages, unsigned int count, int flags) {
  static int (*real)(int, struct mmsghdr*, unsigned int, int);
  if (real == NULL) real = next("sendmmsg");
  for (unsigned int i = 0; messages != NULL && i < count; ++i) {
    recordAddress("sendmmsg", (const struct sockaddr*)messages[i].msg_hdr.msg_name);
  }
  return real(fd, messages, count, flags);
}

EXPORTED int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                         struct addrinfo** results) {
  static int (*real)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
  if (real == NULL) real = next("getaddrinfo");
  if (!isLoopbackName(node)) record("getaddrinfo", node);
  return real(node, service, hints, results);
}
