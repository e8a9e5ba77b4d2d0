// The fault injector's POSIX half, for glibc: it puts its own calls in the
// table of calls (appels.h) for those of the steps that reach the file system
// or the random generator, each counted as an operation of pannes.h and made
// by the real one, and the handler's unlink, which it only holds
// (RETENIR_INTERRUPTION), never counts nor fails: it must stay as the system
// has it. Counted: open and openat (ouvrir, or creer when they may create),
// close and the streams' closes (fermer), dup (garder), fstat and lstat
// (examiner), fchmod (permissions), fchown (groupe), fdatasync and fsync
// (synchroniser), renameat2 (placer), rename (renommer), remove (supprimer),
// getrandom (tirer) and the ACL's fgetxattr, fsetxattr and fremovexattr
// (acl). The rest of the table is left as it is: the walk's stat, fstatat and
// readlinkat, the link and unlink of systems without renameat2, and the
// search for a name in another case, which only reads. Every stream the
// program opens becomes a glibc fopencookie stream over the real file, so
// the real stdio still sits between the program and each read, seek, write
// and close that reaches the file, buffering, splitting and retrying as it
// does on any file; each such call, and each other counted call, can be made
// to fail or, for a read, to move fewer bytes than asked.
//
// Beside pannes.h's variables:
//
//   RETENIR=file           the first write waits before it is made: the file
//                          is created, and the write goes on once something
//                          else has removed it (a signal arriving meanwhile is
//                          the program's)
//   RETENIR_DANS=operation[:n] the wait is inside the n-th call (the first
//                          by default) of that operation instead, any counted
//                          one but ecrire, once the real call has been made
//   PLANTER=name           the first rename of either kind, before it is
//                          made, finds a file under that name, as if another
//                          run had just saved its output there
//   FAUTE=operation[:abort] the first call of that operation is a fault of
//                          the program's own: an illegal instruction (SIGILL),
//                          or with ":abort" a call of abort (SIGABRT)
//   RETENIR_INTERRUPTION=file  the interruption handler's removal of the
//                          temporary waits, as RETENIR does, before it is
//                          made: another signal can then arrive inside the
//                          handler
#include "appels.h"
#include "pannes.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

namespace {

// The calls as the system has them, taken before the injector's own are put
// in their place.
Appels reels;

// What a descriptor or a stream of the program's is the file of.
std::map<int, std::string>& noms()
{
    static std::map<int, std::string> n;
    return n;
}

std::string nom_de(int fd)
{
    const auto trouve = noms().find(fd);
    return trouve == noms().end() ? "?" : trouve->second;
}

struct Flux {
    int fd;
    std::string nom;
};

std::map<std::FILE*, int>& descripteurs()
{
    static std::map<std::FILE*, int> d;
    return d;
}

// Creates the file `marque`, then waits until something else has removed
// it. Only async-signal-safe calls: the interruption handler waits here too.
void attendre_sa_suppression(const char* marque)
{
    const int fd = reels.open(marque, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || reels.close(fd) != 0)
        std::abort();
    const timespec pause{0, 1000000};
    while (access(marque, F_OK) == 0)
        nanosleep(&pause, nullptr);
}

// The call RETENIR_DANS names: its operation, and which of its calls.
struct Retenue {
    std::string operation;
    int rang;
};

Retenue lire_la_retenue()
{
    const char* dans = std::getenv("RETENIR_DANS");
    const std::string texte = dans != nullptr ? dans : "ecrire";
    const auto deux_points = texte.find(':');
    if (deux_points == std::string::npos)
        return {texte, 1};
    return {texte.substr(0, deux_points), static_cast<int>(std::strtol(texte.c_str() + deux_points + 1, nullptr, 10))};
}

// The call of `operation` just counted waits, if it is the one RETENIR and
// RETENIR_DANS ask for.
void retenir(const char* operation)
{
    static bool fait = false;
    static const Retenue voulue = lire_la_retenue();
    const char* marque = std::getenv("RETENIR");
    if (fait || marque == nullptr || voulue.operation != operation || rang_de(operation) != voulue.rang)
        return;
    fait = true;
    attendre_sa_suppression(marque);
}

// Made as `reel` does, then held if it is the call RETENIR_DANS names, with
// its errno kept.
template <class Reel> auto puis_retenir(const char* operation, Reel reel)
{
    const auto resultat = reel();
    const int erreur = errno;
    retenir(operation);
    errno = erreur;
    return resultat;
}

// Before the first rename of either kind, a file under PLANTER's name.
void planter()
{
    static bool fait = false;
    const char* nom = std::getenv("PLANTER");
    if (fait || nom == nullptr)
        return;
    fait = true;
    const int fd = reels.open(nom, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, "autre", 5) != 5 || reels.close(fd) != 0)
        std::abort();
}

// The first call of FAUTE's operation faults, as a bug of the program would.
void fauter(const char* operation)
{
    static bool fait = false;
    const char* faute = std::getenv("FAUTE");
    const std::size_t longueur = std::strlen(operation);
    if (fait || faute == nullptr || std::strncmp(faute, operation, longueur) != 0)
        return;
    if (std::strcmp(faute + longueur, ":abort") == 0)
        std::abort();
    if (faute[longueur] != '\0')
        return;
    fait = true;
    __builtin_trap();
}

ssize_t lire(void* cookie, char* tampon, size_t taille)
{
    auto* f = static_cast<Flux*>(cookie);
    switch (compter("lire", f->nom, std::to_string(taille))) {
    case Sort::echec:
        return -1;
    case Sort::court:
        taille = taille > 1 ? taille / 2 : taille;
        break;
    case Sort::normal:
        break;
    }
    return read(f->fd, tampon, taille);
}

// A short write is not offered: glibc takes any short count from a cookie as
// an error, where on a real file it writes the rest itself.
ssize_t ecrire(void* cookie, const char* tampon, size_t taille)
{
    auto* f = static_cast<Flux*>(cookie);
    fauter("ecrire");
    // Not -1 on a failure: glibc's direct path for large writes takes a
    // cookie's result as a byte count. Nothing written marks the stream in
    // error just the same, and errno keeps the cause.
    if (compter("ecrire", f->nom, std::to_string(taille)) != Sort::normal)
        return 0;
    // Held before the bytes go: the file is there, still empty of them.
    retenir("ecrire");
    return write(f->fd, tampon, taille);
}

int positionner(void* cookie, off64_t* position, int depuis)
{
    auto* f = static_cast<Flux*>(cookie);
    if (compter("positionner", f->nom) == Sort::echec)
        return -1;
    const off_t atteinte = lseek(f->fd, *position, depuis);
    if (atteinte < 0)
        return -1;
    *position = atteinte;
    return 0;
}

int fermer(void* cookie)
{
    auto* f = static_cast<Flux*>(cookie);
    const Sort sort = compter("fermer", f->nom);
    const int erreur = errno;
    noms().erase(f->fd);
    const int resultat = puis_retenir("fermer", [&] { return reels.close(f->fd); });
    delete f;
    if (sort == Sort::echec) {
        errno = erreur;
        return -1;
    }
    return resultat;
}

// The program's stream over `fd`, a descriptor of its own.
std::FILE* flux_sur(int fd, const std::string& nom, const char* mode)
{
    noms()[fd] = nom;
    std::FILE* flux = fopencookie(new Flux{fd, nom}, mode, cookie_io_functions_t{lire, ecrire, positionner, fermer});
    if (flux != nullptr)
        descripteurs()[flux] = fd;
    return flux;
}

std::string en_octal(mode_t mode)
{
    char texte[16];
    std::snprintf(texte, sizeof texte, "%04o", static_cast<unsigned>(mode));
    return texte;
}

// The bits an open asks a new file to get: its argument after `options`,
// only there when it may create one.
mode_t mode_demande(int options, va_list arguments)
{
    if ((options & O_CREAT) == 0)
        return 0;
    // The analyser misses the va_start of the caller.
    return static_cast<mode_t>(va_arg(arguments, int)); // NOLINT(clang-analyzer-valist.Uninitialized)
}

// An open of `nom`, counted as a creation (with its bits) when `options`
// may create it, then made by `reel`; the descriptor keeps the file's name.
template <class Reel> int ouvrir_en_comptant(const char* nom, int options, mode_t mode, Reel reel)
{
    const bool creation = (options & O_CREAT) != 0;
    if (compter(creation ? "creer" : "ouvrir", nom, creation ? en_octal(mode) : "") == Sort::echec)
        return -1;
    const int fd = reel();
    if (fd >= 0) {
        noms()[fd] = nom;
        retenir(creation ? "creer" : "ouvrir");
    }
    return fd;
}

// A call on a descriptor, counted as `operation`, then made as `reel` does.
int sur_descripteur(const char* operation, int fd, int (*reel)(int))
{
    if (compter(operation, nom_de(fd)) == Sort::echec)
        return -1;
    return puis_retenir(operation, [&] { return reel(fd); });
}

std::FILE* fdopen_compte(int fd, const char* mode)
{
    return flux_sur(fd, nom_de(fd), mode);
}

// A cookie stream has no descriptor of its own: the one under it is the file's.
int fileno_compte(std::FILE* flux)
{
    const auto trouve = descripteurs().find(flux);
    return trouve == descripteurs().end() ? reels.fileno(flux) : trouve->second;
}

// Of open's own type, variadic, as its entry in the table is.
int open_compte(const char* nom, int options, ...) // NOLINT(cert-dcl50-cpp)
{
    va_list arguments;
    va_start(arguments, options);
    const mode_t mode = mode_demande(options, arguments);
    va_end(arguments);
    return ouvrir_en_comptant(nom, options, mode, [&] { return reels.open(nom, options, mode); });
}

// The same, from a folder: the walk of the input's name opens it one name at
// a time.
int openat_compte(int dossier, const char* nom, int options, ...) // NOLINT(cert-dcl50-cpp)
{
    va_list arguments;
    va_start(arguments, options);
    const mode_t mode = mode_demande(options, arguments);
    va_end(arguments);
    return ouvrir_en_comptant(nom, options, mode, [&] { return reels.openat(dossier, nom, options, mode); });
}

// A failed close releases the descriptor all the same, as Linux does.
int close_compte(int fd)
{
    const Sort sort = compter("fermer", nom_de(fd));
    const int erreur = errno;
    noms().erase(fd);
    const int resultat = puis_retenir("fermer", [&] { return reels.close(fd); });
    if (sort == Sort::echec) {
        errno = erreur;
        return -1;
    }
    return resultat;
}

// The second descriptor kept on the temporary, of the same file: it keeps
// its name.
int dup_compte(int fd)
{
    if (compter("garder", nom_de(fd)) == Sort::echec)
        return -1;
    const int copie = reels.dup(fd);
    if (copie >= 0)
        noms()[copie] = nom_de(fd);
    retenir("garder");
    return copie;
}

int fdatasync_compte(int fd)
{
    return sur_descripteur("synchroniser", fd, reels.fdatasync);
}

int fsync_compte(int fd)
{
    return sur_descripteur("synchroniser", fd, reels.fsync);
}

int fchmod_compte(int fd, mode_t mode)
{
    if (compter("permissions", nom_de(fd), en_octal(mode)) == Sort::echec)
        return -1;
    return puis_retenir("permissions", [&] { return reels.fchmod(fd, mode); });
}

int fchown_compte(int fd, uid_t proprietaire, gid_t groupe)
{
    if (compter("groupe", nom_de(fd), std::to_string(groupe)) == Sort::echec)
        return -1;
    return puis_retenir("groupe", [&] { return reels.fchown(fd, proprietaire, groupe); });
}

int rename_compte(const char* ancien, const char* nouveau)
{
    if (compter("renommer", ancien, nouveau) == Sort::echec)
        return -1;
    planter();
    return puis_retenir("renommer", [&] { return reels.rename(ancien, nouveau); });
}

// The rename that takes a name only if nothing stands there.
int renameat2_compte(int dossier_ancien, const char* ancien, int dossier_nouveau, const char* nouveau, unsigned options)
{
    if (compter("placer", ancien, nouveau) == Sort::echec)
        return -1;
    planter();
    return puis_retenir("placer",
                        [&] { return reels.renameat2(dossier_ancien, ancien, dossier_nouveau, nouveau, options); });
}

int remove_compte(const char* nom)
{
    if (compter("supprimer", nom) == Sort::echec)
        return -1;
    return puis_retenir("supprimer", [&] { return reels.remove(nom); });
}

// In the interruption handler: only async-signal-safe calls (getenv aside,
// which reads what no one changes).
int unlink_compte(const char* nom)
{
    static volatile std::sig_atomic_t fait = 0;
    const char* marque = std::getenv("RETENIR_INTERRUPTION");
    if (marque != nullptr && fait == 0) {
        fait = 1;
        attendre_sa_suppression(marque);
    }
    return reels.unlink(nom);
}

int fstat_compte(int fd, struct stat* etat)
{
    if (compter("examiner", nom_de(fd)) == Sort::echec)
        return -1;
    return puis_retenir("examiner", [&] { return reels.fstat(fd, etat); });
}

ssize_t getrandom_compte(void* octets, size_t taille, unsigned options)
{
    if (compter("tirer", "hasard", std::to_string(taille)) == Sort::echec)
        return -1;
    if (tirer_des_zeros()) {
        std::memset(octets, 0, taille);
        return static_cast<ssize_t>(taille);
    }
    return reels.getrandom(octets, taille, options);
}

// The ACL: read from the input, given to or taken from the temporary.
ssize_t fgetxattr_compte(int fd, const char* nom, void* valeur, size_t taille)
{
    if (compter("acl", nom_de(fd), "lire") == Sort::echec)
        return -1;
    return puis_retenir("acl", [&] { return reels.fgetxattr(fd, nom, valeur, taille); });
}

int fsetxattr_compte(int fd, const char* nom, const void* valeur, size_t taille, int options)
{
    if (compter("acl", nom_de(fd), "donner") == Sort::echec)
        return -1;
    return puis_retenir("acl", [&] { return reels.fsetxattr(fd, nom, valeur, taille, options); });
}

int fremovexattr_compte(int fd, const char* nom)
{
    if (compter("acl", nom_de(fd), "oter") == Sort::echec)
        return -1;
    return puis_retenir("acl", [&] { return reels.fremovexattr(fd, nom); });
}

int lstat_compte(const char* nom, struct stat* etat)
{
    if (compter("examiner", nom) == Sort::echec)
        return -1;
    return puis_retenir("examiner", [&] { return reels.lstat(nom, etat); });
}

// Puts the counted calls in the table, before the run begins: the table's
// own are constants, there before any code runs.
[[maybe_unused]] const bool en_place = [] {
    reels = appels;
    appels.fdopen = fdopen_compte;
    appels.fileno = fileno_compte;
    appels.open = open_compte;
    appels.openat = openat_compte;
    appels.close = close_compte;
    appels.dup = dup_compte;
    appels.fdatasync = fdatasync_compte;
    appels.fsync = fsync_compte;
    appels.fchmod = fchmod_compte;
    appels.fchown = fchown_compte;
    appels.rename = rename_compte;
    appels.renameat2 = renameat2_compte;
    appels.remove = remove_compte;
    appels.unlink = unlink_compte;
    appels.fstat = fstat_compte;
    appels.lstat = lstat_compte;
    appels.getrandom = getrandom_compte;
    appels.fgetxattr = fgetxattr_compte;
    appels.fsetxattr = fsetxattr_compte;
    appels.fremovexattr = fremovexattr_compte;
    return true;
}();

} // namespace
