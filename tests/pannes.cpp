// Fault injection for the test builds of the programs, linked with the
// linker's --wrap for the calls of the steps that reach the file system or
// the random generator: fopen, fdopen, fileno, open, close, dup, fstat,
// lstat, fchmod, fdatasync, fsync, rename, renameat2, remove, getrandom and
// the ACL's fgetxattr, fsetxattr and fremovexattr
// (pannes.cmake lists them). The interruption handler's unlink is wrapped
// only to be held (RETENIR_INTERRUPTION), never counted nor failed: it must
// stay as the system has it. Not wrapped: the opendir and readdir of the
// search for a name in another case, which only reads. Every stream the
// program opens becomes a glibc fopencookie stream over the real file, so
// the real stdio still sits between the program and each read, seek, write
// and close that reaches the file, buffering, splitting and retrying as it
// does on any file; each such call, and each other wrapped call, can be made
// to fail or, for a read, to move fewer bytes than asked.
//
//   PANNE=operation:n:effet[,...]  the n-th call (from 1) of an operation, among
//                          ouvrir creer lire positionner ecrire synchroniser
//                          permissions groupe fermer placer renommer supprimer
//                          examiner tirer acl, fails with EIO, ENOSPC, EINVAL,
//                          EACCES, ENOTSUP or EPERM, or, for lire, moves half the bytes asked
//                          (effet "court"), which stdio must carry on from; a close
//                          made to fail still releases its descriptor, as
//                          Linux does
//   JOURNAL=file           each call appended as a line "operation name [detail]",
//                          the detail being the bytes asked of a read or a
//                          write, the new name of a rename, or the permission
//                          bits of a creation or a change of them, in octal
//   COUPURE=k              the process ends (_exit(86)) just before its k-th
//                          call, as when the power fails there
//   RETENIR=file           the first write waits before it is made: the file
//                          is created, and the write goes on once something
//                          else has removed it (a signal arriving meanwhile is
//                          the program's)
//   RETENIR_DANS=operation the wait is inside the first call of that operation
//                          instead (creer, placer, renommer, supprimer), once
//                          the real call has been made
//   HASARD=n               the first n draws of random bytes give zeros
//   PLANTER=name           the first rename of either kind, before it is
//                          made, finds a file under that name, as if another
//                          run had just saved its output there
//   FAUTE=operation        the first call of that operation is a fault of the
//                          program's own: an illegal instruction (SIGILL)
//   RETENIR_INTERRUPTION=file  the interruption handler's removal of the
//                          temporary waits, as RETENIR does, before it is
//                          made: another signal can then arrive inside the
//                          handler
//
// Without any of them the program runs exactly as its normal build.
#include "effets.h"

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
#include <vector>

// The linker's names for the real functions; the wrappers are defined below.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,readability-identifier-naming)
extern "C" {
std::FILE* __real_fopen(const char* nom, const char* mode);
std::FILE* __real_fdopen(int fd, const char* mode);
int __real_fileno(std::FILE* flux);
int __real_open(const char* nom, int options, ...);
int __real_openat(int dossier, const char* nom, int options, ...);
int __real_close(int fd);
int __real_fdatasync(int fd);
int __real_fsync(int fd);
int __real_dup(int fd);
int __real_fchmod(int fd, mode_t mode);
int __real_fchown(int fd, uid_t proprietaire, gid_t groupe);
int __real_rename(const char* ancien, const char* nouveau);
int __real_renameat2(int dossier_ancien, const char* ancien, int dossier_nouveau, const char* nouveau,
                     unsigned options);
int __real_remove(const char* nom);
int __real_unlink(const char* nom);
int __real_fstat(int fd, struct stat* etat);
int __real_lstat(const char* nom, struct stat* etat);
ssize_t __real_getrandom(void* octets, size_t taille, unsigned options);
ssize_t __real_fgetxattr(int fd, const char* nom, void* valeur, size_t taille);
int __real_fsetxattr(int fd, const char* nom, const void* valeur, size_t taille, int options);
int __real_fremovexattr(int fd, const char* nom);
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,readability-identifier-naming)

namespace {

struct Panne {
    std::string operation;
    int rang = 0;
    std::string effet;
};

[[noreturn]] void refuser(const char* variable, const char* texte, const char* attendu)
{
    std::fprintf(stderr, "%s=%s: expected %s\n", variable, texte, attendu);
    std::abort();
}

std::vector<Panne> lire_pannes()
{
    std::vector<Panne> pannes;
    const char* texte = std::getenv("PANNE");
    if (texte == nullptr)
        return pannes;
    std::string reste = texte;
    while (!reste.empty()) {
        const auto virgule = reste.find(',');
        const std::string s = reste.substr(0, virgule);
        reste = virgule == std::string::npos ? "" : reste.substr(virgule + 1);
        const auto a = s.find(':'), b = s.rfind(':');
        if (a == std::string::npos || a == b)
            refuser("PANNE", texte, "operation:n:effet[,...]");
        const std::string effet = s.substr(b + 1);
        if (effet != "court" && errno_de(effet) == 0)
            refuser("PANNE", effet.c_str(), "EIO, ENOSPC, EINVAL, EACCES, ENOTSUP, EPERM or court as the effect");
        pannes.push_back(
            {s.substr(0, a), static_cast<int>(std::strtol(s.substr(a + 1, b - a - 1).c_str(), nullptr, 10)), effet});
    }
    return pannes;
}

long nombre(const char* variable)
{
    const char* texte = std::getenv(variable);
    return texte == nullptr ? 0 : std::strtol(texte, nullptr, 10);
}

enum class Sort { normal, echec, court };

void journaliser(const std::string& ligne)
{
    static const int journal = [] {
        const char* chemin = std::getenv("JOURNAL");
        return chemin == nullptr ? -1 : __real_open(chemin, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }();
    if (journal >= 0 && write(journal, ligne.data(), ligne.size()) != static_cast<ssize_t>(ligne.size()))
        std::abort();
}

// Counts one call of `operation` on `nom`, writes it to the journal, and says
// what must happen to it. On a failure errno holds the cause.
Sort compter(const char* operation, const std::string& nom, const std::string& detail = "")
{
    static const std::vector<Panne> pannes = lire_pannes();
    static const long coupure = nombre("COUPURE");
    static std::map<std::string, int> appels;
    static long tous = 0;
    if (++tous == coupure)
        _exit(86);
    journaliser(std::string(operation) + " " + nom + (detail.empty() ? "" : " " + detail) + "\n");
    const int rang = ++appels[operation];
    for (const Panne& panne : pannes) {
        if (panne.operation != operation || panne.rang != rang)
            continue;
        if (panne.effet == "court")
            return Sort::court;
        errno = errno_de(panne.effet);
        return Sort::echec;
    }
    return Sort::normal;
}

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
    const int fd = __real_open(marque, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || __real_close(fd) != 0)
        std::abort();
    const timespec pause{0, 1000000};
    while (access(marque, F_OK) == 0)
        nanosleep(&pause, nullptr);
}

// The first call of `operation` waits, as RETENIR and RETENIR_DANS ask.
void retenir(const char* operation)
{
    static bool fait = false;
    static const char* const dans = std::getenv("RETENIR_DANS");
    const char* marque = std::getenv("RETENIR");
    if (fait || marque == nullptr || std::strcmp(operation, dans != nullptr ? dans : "ecrire") != 0)
        return;
    fait = true;
    attendre_sa_suppression(marque);
}

// Before the first rename of either kind, a file under PLANTER's name.
void planter()
{
    static bool fait = false;
    const char* nom = std::getenv("PLANTER");
    if (fait || nom == nullptr)
        return;
    fait = true;
    const int fd = __real_open(nom, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, "autre", 5) != 5 || __real_close(fd) != 0)
        std::abort();
}

// The first call of FAUTE's operation faults, as a bug of the program would.
void fauter(const char* operation)
{
    static bool fait = false;
    const char* faute = std::getenv("FAUTE");
    if (fait || faute == nullptr || std::strcmp(faute, operation) != 0)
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
    retenir("ecrire");
    fauter("ecrire");
    // Not -1 on a failure: glibc's direct path for large writes takes a
    // cookie's result as a byte count. Nothing written marks the stream in
    // error just the same, and errno keeps the cause.
    if (compter("ecrire", f->nom, std::to_string(taille)) != Sort::normal)
        return 0;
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
    const int resultat = __real_close(f->fd);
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
    if (fd >= 0)
        noms()[fd] = nom;
    if (creation && fd >= 0)
        retenir("creer");
    return fd;
}

// A call on a descriptor, counted as `operation`, then made as `reel` does.
int sur_descripteur(const char* operation, int fd, int (*reel)(int))
{
    if (compter(operation, nom_de(fd)) == Sort::echec)
        return -1;
    return reel(fd);
}

} // namespace

// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,readability-identifier-naming)
extern "C" {

std::FILE* __wrap_fopen(const char* nom, const char* mode)
{
    if (compter(mode[0] == 'r' ? "ouvrir" : "creer", nom) == Sort::echec)
        return nullptr;
    std::FILE* reel = __real_fopen(nom, mode);
    if (reel == nullptr)
        return nullptr;
    const int fd = dup(__real_fileno(reel));
    std::fclose(reel);
    if (fd < 0)
        return nullptr;
    return flux_sur(fd, nom, mode);
}

std::FILE* __wrap_fdopen(int fd, const char* mode)
{
    return flux_sur(fd, nom_de(fd), mode);
}

// A cookie stream has no descriptor of its own: the one under it is the file's.
int __wrap_fileno(std::FILE* flux)
{
    const auto trouve = descripteurs().find(flux);
    return trouve == descripteurs().end() ? __real_fileno(flux) : trouve->second;
}

int __wrap_open(const char* nom, int options, ...)
{
    va_list arguments;
    va_start(arguments, options);
    const mode_t mode = mode_demande(options, arguments);
    va_end(arguments);
    return ouvrir_en_comptant(nom, options, mode, [&] { return __real_open(nom, options, mode); });
}

// The same, from a folder: the walk of the input's name opens it one name at
// a time.
int __wrap_openat(int dossier, const char* nom, int options, ...)
{
    va_list arguments;
    va_start(arguments, options);
    const mode_t mode = mode_demande(options, arguments);
    va_end(arguments);
    return ouvrir_en_comptant(nom, options, mode, [&] { return __real_openat(dossier, nom, options, mode); });
}

// A failed close releases the descriptor all the same, as Linux does.
int __wrap_close(int fd)
{
    const Sort sort = compter("fermer", nom_de(fd));
    const int erreur = errno;
    noms().erase(fd);
    const int resultat = __real_close(fd);
    if (sort == Sort::echec) {
        errno = erreur;
        return -1;
    }
    return resultat;
}

// The copy is of the same file: it keeps its name.
int __wrap_dup(int fd)
{
    const int copie = __real_dup(fd);
    if (copie >= 0)
        noms()[copie] = nom_de(fd);
    return copie;
}

int __wrap_fdatasync(int fd)
{
    return sur_descripteur("synchroniser", fd, __real_fdatasync);
}

int __wrap_fsync(int fd)
{
    return sur_descripteur("synchroniser", fd, __real_fsync);
}

int __wrap_fchmod(int fd, mode_t mode)
{
    if (compter("permissions", nom_de(fd), en_octal(mode)) == Sort::echec)
        return -1;
    return __real_fchmod(fd, mode);
}

int __wrap_fchown(int fd, uid_t proprietaire, gid_t groupe)
{
    if (compter("groupe", nom_de(fd), std::to_string(groupe)) == Sort::echec)
        return -1;
    return __real_fchown(fd, proprietaire, groupe);
}

int __wrap_rename(const char* ancien, const char* nouveau)
{
    if (compter("renommer", ancien, nouveau) == Sort::echec)
        return -1;
    planter();
    const int resultat = __real_rename(ancien, nouveau);
    const int erreur = errno;
    retenir("renommer");
    errno = erreur;
    return resultat;
}

// The rename that takes a name only if nothing stands there.
int __wrap_renameat2(int dossier_ancien, const char* ancien, int dossier_nouveau, const char* nouveau, unsigned options)
{
    if (compter("placer", ancien, nouveau) == Sort::echec)
        return -1;
    planter();
    const int resultat = __real_renameat2(dossier_ancien, ancien, dossier_nouveau, nouveau, options);
    const int erreur = errno;
    retenir("placer");
    errno = erreur;
    return resultat;
}

int __wrap_remove(const char* nom)
{
    if (compter("supprimer", nom) == Sort::echec)
        return -1;
    const int resultat = __real_remove(nom);
    const int erreur = errno;
    retenir("supprimer");
    errno = erreur;
    return resultat;
}

// In the interruption handler: only async-signal-safe calls (getenv aside,
// which reads what no one changes).
int __wrap_unlink(const char* nom)
{
    static volatile std::sig_atomic_t fait = 0;
    const char* marque = std::getenv("RETENIR_INTERRUPTION");
    if (marque != nullptr && fait == 0) {
        fait = 1;
        attendre_sa_suppression(marque);
    }
    return __real_unlink(nom);
}

int __wrap_fstat(int fd, struct stat* etat)
{
    if (compter("examiner", nom_de(fd)) == Sort::echec)
        return -1;
    return __real_fstat(fd, etat);
}

ssize_t __wrap_getrandom(void* octets, size_t taille, unsigned options)
{
    static long zeros = nombre("HASARD");
    if (compter("tirer", "hasard", std::to_string(taille)) == Sort::echec)
        return -1;
    if (zeros > 0) {
        --zeros;
        std::memset(octets, 0, taille);
        return static_cast<ssize_t>(taille);
    }
    return __real_getrandom(octets, taille, options);
}

// The ACL: read from the input, given to or taken from the temporary.
ssize_t __wrap_fgetxattr(int fd, const char* nom, void* valeur, size_t taille)
{
    if (compter("acl", nom_de(fd), "lire") == Sort::echec)
        return -1;
    return __real_fgetxattr(fd, nom, valeur, taille);
}

int __wrap_fsetxattr(int fd, const char* nom, const void* valeur, size_t taille, int options)
{
    if (compter("acl", nom_de(fd), "donner") == Sort::echec)
        return -1;
    return __real_fsetxattr(fd, nom, valeur, taille, options);
}

int __wrap_fremovexattr(int fd, const char* nom)
{
    if (compter("acl", nom_de(fd), "oter") == Sort::echec)
        return -1;
    return __real_fremovexattr(fd, nom);
}

int __wrap_lstat(const char* nom, struct stat* etat)
{
    if (compter("examiner", nom) == Sort::echec)
        return -1;
    return __real_lstat(nom, etat);
}

} // extern "C"
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,readability-identifier-naming)
