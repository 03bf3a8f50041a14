/* The program a user starts. The player itself loads some two hundred libraries before
   any of its code runs; a close signal in that time would end it by the default effect,
   with nothing saved. This launcher needs nothing but the C library, blocks the close
   signals and becomes the player beside it (same process, same arguments and
   environment): the mask and a signal pending meanwhile outlive the exec, and the player
   takes the signal once it can end cleanly. */
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

extern char** environ;

#define CLOSE_SIGNAL_BITS ((1ul << (SIGINT - 1)) | (1ul << (SIGHUP - 1)) | (1ul << (SIGTERM - 1)))

#if defined(SORVELIN_EARLY_ENTRY) && defined(__x86_64__)
/* The process's first instructions (the link's entry point): the close signals blocked
   by one system call, before the C library's own start-up, which takes a few hundred
   microseconds of a static program's first moments. Then the library's usual entry, the
   registers it reads as the kernel left them. */
const unsigned long launcher_close_signals = CLOSE_SIGNAL_BITS;
__asm__(".text\n"
        ".globl launcher_entry\n"
        ".type launcher_entry, @function\n"
        "launcher_entry:\n"
        "  mov %rdx, %r12\n"
        "  xor %edi, %edi\n" /* SIG_BLOCK */
        "  lea launcher_close_signals(%rip), %rsi\n"
        "  xor %edx, %edx\n"
        "  mov $8, %r10d\n"
        "  mov $14, %eax\n" /* rt_sigprocmask */
        "  syscall\n"
        "  mov %r12, %rdx\n"
        "  jmp _start\n");
#endif

int main(int argc, char** argv) {
  /* Again, for a build without the early entry. */
  sigset_t close_signals;
  sigemptyset(&close_signals);
  sigaddset(&close_signals, SIGINT);
  sigaddset(&close_signals, SIGHUP);
  sigaddset(&close_signals, SIGTERM);
  sigprocmask(SIG_BLOCK, &close_signals, NULL);

  /* Found beside the launcher as it lies, a link to it followed; never through PATH. */
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || (size_t)length >= sizeof path) {
    fprintf(stderr, "sorvelin: cannot find where the launcher lies (/proc/self/exe): %s\n",
            length < 0 ? strerror(errno) : "path too long");
    return 127;
  }
  path[length] = '\0';
  char* slash = strrchr(path, '/');
  static const char program[] = SORVELIN_PROGRAM_NAME;
  if (!slash || (size_t)(slash + 1 - path) + sizeof program > sizeof path) {
    fprintf(stderr, "sorvelin: cannot make the program's path beside %s\n", path);
    return 127;
  }
  memcpy(slash + 1, program, sizeof program);

  (void)argc;
  execve(path, argv, environ);
  const int error = errno;
  fprintf(stderr, "sorvelin: cannot start the program %s: %s\n", path, strerror(error));
  return error == ENOENT ? 127 : 126;
}
