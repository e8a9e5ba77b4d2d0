/*
 * Starts a child process and turns its end into one shell-style number. lancer chains demarrer,
 * which hands the redirections, arguments and environment to posix_spawnp, with attendre, which
 * reaps the child and passes its raw wait status to statut_de. A caller using demarrer directly
 * must wait for the pid itself, or the ended child stays a zombie.
 */
#include "lanceur.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace {

// The caller's environment with `ajouts` put over it, as posix_spawn takes it.
std::vector<std::string> environnement_de(const std::vector<std::string>& ajouts)
{
    std::vector<std::string> variables(ajouts);
    for (char** v = environ; *v != nullptr; ++v) {
        const char* egal = std::strchr(*v, '=');
        // The length takes in the '=', so PATH=/bin is compared over 5 characters and an addition
        // PATHS=x does not replace it.
        const std::size_t longueur = egal == nullptr ? std::strlen(*v) : static_cast<std::size_t>(egal - *v) + 1;
        bool remplacee = false;
        for (const std::string& a : ajouts)
            remplacee = remplacee || a.compare(0, longueur, *v, longueur) == 0;
        if (!remplacee)
            variables.emplace_back(*v);
    }
    return variables;
}

std::vector<char*> pointeurs(std::vector<std::string>& textes)
{
    // These point into the strings of `textes`, which must stay alive and unchanged while they are
    // used; the final null ends the array.
    std::vector<char*> p;
    p.reserve(textes.size() + 1);
    for (std::string& t : textes)
        p.push_back(t.data());
    p.push_back(nullptr);
    return p;
}

} // namespace

pid_t demarrer(const Lancement& lancement)
{
    std::vector<std::string> arguments = lancement.arguments;
    std::vector<std::string> variables = environnement_de(lancement.environnement);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, lancement.entree.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, lancement.sortie.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!lancement.erreurs.empty())
        posix_spawn_file_actions_addopen(&actions, 2, lancement.erreurs.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The streams are opened first, so relative paths in them are the caller's.
    if (!lancement.dossier.empty())
        posix_spawn_file_actions_addchdir_np(&actions, lancement.dossier.c_str());
    pid_t pid = -1;
    // Failure comes back as an error number, not through errno. Both pointer arrays are
    // temporaries that last until the call returns.
    const int erreur = posix_spawnp(&pid, arguments.at(0).c_str(), &actions, nullptr, pointeurs(arguments).data(),
                                    pointeurs(variables).data());
    posix_spawn_file_actions_destroy(&actions);
    return erreur == 0 ? pid : -1;
}

int statut_de(int etat)
{
    // A child killed by SIGKILL, signal 9, gives 137.
    return WIFEXITED(etat) ? WEXITSTATUS(etat) : 128 + WTERMSIG(etat);
}

int attendre(pid_t pid, rusage* usage)
{
    int etat = 0;
    if (wait4(pid, &etat, 0, usage) != pid)
        return 127;
    return statut_de(etat);
}

int lancer(const Lancement& lancement, rusage* usage)
{
    const pid_t pid = demarrer(lancement);
    return pid < 0 ? 127 : attendre(pid, usage);
}
