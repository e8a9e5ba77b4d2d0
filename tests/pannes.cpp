// Fault injection for the test builds of the programs, linked with
// -Wl,--wrap=fopen,--wrap=rename,--wrap=renameat2. Every stream the program
// opens becomes a glibc fopencookie stream over the real file, so the real
// stdio still sits between the program and each read, seek, write and close
// that reaches the file, buffering, splitting and retrying as it does on any
// file, and any one of those calls can be made to fail or, for a read, to move
// fewer bytes than asked.
//
//   PANNE=operation:n:effet  the n-th call (from 1) of one operation, among
//                            ouvrir creer lire positionner ecrire fermer renommer,
//                            fails with EIO or ENOSPC, or, for lire, moves
//                            half the bytes asked (effet "court"), which stdio
//                            must carry on from
//   JOURNAL=file             each call appended as a line "operation name [bytes]"
//
// Without either variable the program runs exactly as its normal build.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

// The linker's names for the real functions and their wrappers.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" std::FILE* __real_fopen(const char* nom, const char* mode);
extern "C" int __real_rename(const char* ancien, const char* nouveau);
extern "C" int __real_renameat2(int dossier_ancien, const char* ancien, int dossier_nouveau, const char* nouveau,
                                unsigned int options);
extern "C" std::FILE* __wrap_fopen(const char* nom, const char* mode);
extern "C" int __wrap_rename(const char* ancien, const char* nouveau);
extern "C" int __wrap_renameat2(int dossier_ancien, const char* ancien, int dossier_nouveau, const char* nouveau,
                                unsigned int options);
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

namespace {

struct Panne {
    std::string operation; // empty: no fault
    int rang = 0;
    std::string effet;
};

Panne lire_panne()
{
    Panne p;
    const char* texte = std::getenv("PANNE");
    if (texte == nullptr)
        return p;
    const std::string s = texte;
    const auto a = s.find(':'), b = s.rfind(':');
    if (a == std::string::npos || a == b) {
        std::fprintf(stderr, "PANNE=%s: expected operation:n:effet\n", texte);
        std::abort();
    }
    p.operation = s.substr(0, a);
    p.rang = static_cast<int>(std::strtol(s.substr(a + 1, b - a - 1).c_str(), nullptr, 10));
    p.effet = s.substr(b + 1);
    return p;
}

enum class Sort { normal, echec, court };

// Counts one call of `operation` on `nom`, writes it to the journal, and says
// what must happen to it. On a failure errno holds the cause.
Sort compter(const char* operation, const std::string& nom, long octets = -1)
{
    static const Panne panne = lire_panne();
    static std::map<std::string, int> appels;
    static const int journal = [] {
        const char* chemin = std::getenv("JOURNAL");
        return chemin == nullptr ? -1 : open(chemin, O_WRONLY | O_CREAT | O_APPEND, 0644);
    }();
    if (journal >= 0) {
        std::string ligne = std::string(operation) + " " + nom;
        if (octets >= 0)
            ligne += " " + std::to_string(octets);
        ligne += "\n";
        if (write(journal, ligne.data(), ligne.size()) != static_cast<ssize_t>(ligne.size()))
            std::abort();
    }
    if (++appels[operation] != panne.rang || panne.operation != operation)
        return Sort::normal;
    if (panne.effet == "court")
        return Sort::court;
    errno = panne.effet == "ENOSPC" ? ENOSPC : EIO;
    return Sort::echec;
}

struct Flux {
    int fd;
    std::string nom;
};

ssize_t lire(void* cookie, char* tampon, size_t taille)
{
    auto* f = static_cast<Flux*>(cookie);
    switch (compter("lire", f->nom, static_cast<long>(taille))) {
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
    // Not -1 on a failure: glibc's direct path for large writes takes a
    // cookie's result as a byte count. Nothing written marks the stream in
    // error just the same, and errno keeps the cause.
    if (compter("ecrire", f->nom, static_cast<long>(taille)) != Sort::normal)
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
    const int resultat = close(f->fd);
    delete f;
    if (sort == Sort::echec) {
        errno = erreur;
        return -1;
    }
    return resultat;
}

} // namespace

std::FILE* __wrap_fopen(const char* nom,
                        const char* mode) // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
{
    if (compter(mode[0] == 'r' ? "ouvrir" : "creer", nom) == Sort::echec)
        return nullptr;
    std::FILE* reel = __real_fopen(nom, mode);
    if (reel == nullptr)
        return nullptr;
    const int fd = dup(fileno(reel));
    std::fclose(reel);
    if (fd < 0)
        return nullptr;
    return fopencookie(new Flux{fd, nom}, mode, cookie_io_functions_t{lire, ecrire, positionner, fermer});
}

int __wrap_rename(const char* ancien,
                  const char* nouveau) // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
{
    if (compter("renommer", nouveau) == Sort::echec)
        return -1;
    return __real_rename(ancien, nouveau);
}

// Swapping the result with the earlier output is the same operation as
// renaming over it.
int __wrap_renameat2(int dossier_ancien, const char* ancien, int dossier_nouveau, const char* nouveau,
                     unsigned int options) // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
{
    if (compter("renommer", nouveau) == Sort::echec)
        return -1;
    return __real_renameat2(dossier_ancien, ancien, dossier_nouveau, nouveau, options);
}
