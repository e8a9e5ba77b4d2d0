// Starts a program in a new session whose controlling terminal is the one
// given, as a terminal window starts its shell's jobs:
//
//   session_terminal TERMINAL ENTREE SORTIE ERREURS PLAN PROGRAMME [ARGUMENTS...]
//
// ENTREE, SORTIE and ERREURS say whether standard input, output and error
// become the terminal ("terminal") or stay what this helper was given
// ("herite"). PLAN "avant"
// runs the program in the terminal's foreground process group; "arriere" in
// a group of its own behind it, as `programme &` in an interactive shell, and
// then this helper exits 99 if the terminal stopped the program.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 7) {
        std::fprintf(stderr,
                     "usage: %s TERMINAL terminal|herite terminal|herite terminal|herite avant|arriere PROGRAMME...\n",
                     argv[0]);
        return 2;
    }
    const bool entree = std::strcmp(argv[2], "terminal") == 0, sortie = std::strcmp(argv[3], "terminal") == 0;
    const bool erreurs = std::strcmp(argv[4], "terminal") == 0;
    const bool arriere = std::strcmp(argv[5], "arriere") == 0;
    char** programme = argv + 6;

    const int terminal = setsid() < 0 ? -1 : open(argv[1], O_RDWR);
    if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0 || (entree && dup2(terminal, STDIN_FILENO) < 0) ||
        (sortie && dup2(terminal, STDOUT_FILENO) < 0) || (erreurs && dup2(terminal, STDERR_FILENO) < 0)) {
        std::perror(argv[1]);
        return 126;
    }
    close(terminal);
    if (!arriere) {
        execvp(programme[0], programme);
        std::perror(programme[0]);
        return 127;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        execvp(programme[0], programme);
        _exit(127);
    }
    setpgid(pid, pid); // either side may run first
    int etat = 0;
    if (pid < 0 || waitpid(pid, &etat, WUNTRACED) != pid)
        return 126;
    if (WIFSTOPPED(etat)) {
        std::fprintf(stderr, "stopped by signal %d\n", WSTOPSIG(etat));
        kill(pid, SIGKILL);
        return 99;
    }
    return WIFEXITED(etat) ? WEXITSTATUS(etat) : 128 + WTERMSIG(etat);
}
