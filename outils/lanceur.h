// Starts a program the way a shell would, for the tests and the whole-run
// benchmark: its own working directory, its standard streams on files, a few
// variables added to the environment. posix_spawn does all of it in the child,
// so nothing unsafe runs between fork and exec in a threaded parent.
#ifndef LANCEUR_H
#define LANCEUR_H

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

struct Lancement {
    std::vector<std::string> arguments;     // arguments[0] is a path, or a name looked up on PATH
    std::string dossier;                    // the working directory; empty: the caller's
    std::string entree = "/dev/null";       // opened as standard input
    std::string sortie = "/dev/null";       // created or emptied as standard output
    std::string erreurs;                    // the same for standard error; empty: the caller's
    std::vector<std::string> environnement; // NAME=value, over the caller's own
};

// The new process, or -1 when it could not be started.
pid_t demarrer(const Lancement& lancement);

// A wait status as a shell tells it: the exit status, or 128 + the signal
// that ended the process.
int statut_de(int etat);

// Waits for `pid` to end: its statut_de, or 127 when it cannot be waited for.
int attendre(pid_t pid, rusage* usage = nullptr);

// demarrer, then attendre; 127 when it could not be started.
int lancer(const Lancement& lancement, rusage* usage = nullptr);

#endif
