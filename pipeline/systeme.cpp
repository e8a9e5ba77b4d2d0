#include "systeme.h"

#include <cerrno>
#include <csignal>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstring>

int cause()
{
    return errno != 0 ? errno : EIO;
}

// The temporary an interruption must remove. Its name is written before the
// file is created, and the flag says whether the file exists, so the handler
// reads nothing that is being changed and removes nothing it did not create.
static char temporaire_a_supprimer[256];
static volatile std::sig_atomic_t temporaire_present = 0;

// Gives up a temporary just created whose stream could not be set up:
// closes `fd` and removes `nom`, keeping the cause in errno. Returns null.
static std::FILE* renoncer(int fd, const char* nom);

#ifdef _WIN32

// Runs on a thread of its own. The temporary is open with FILE_SHARE_DELETE,
// so it can be removed while the save writes into it: it goes when the
// process ends, which the next handler, the system's own, then does.
static BOOL WINAPI interrompre(DWORD /*evenement*/)
{
    if (temporaire_present != 0)
        DeleteFileA(temporaire_a_supprimer);
    return FALSE;
}

void regler_signaux()
{
    SetConsoleCtrlHandler(interrompre, TRUE);
}

unsigned permissions_d_un_nouveau_fichier()
{
    return 0666;
}

// Windows keeps no permission bits beyond read-only, and a read-only earlier
// output makes the replacement fail rather than lose its protection.
bool entree_existe(const char* nom, unsigned* /*permissions*/)
{
    if (GetFileAttributesA(nom) != INVALID_FILE_ATTRIBUTES)
        return true;
    const DWORD erreur = GetLastError();
    return erreur != ERROR_FILE_NOT_FOUND && erreur != ERROR_PATH_NOT_FOUND;
}

// The causes a creation or a replacement can have, in the C library's terms.
static int errno_de(DWORD erreur)
{
    switch (erreur) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    default:
        return EIO;
    }
}

std::FILE* creer_exclusif(const char* nom, unsigned /*permissions*/)
{
    std::snprintf(temporaire_a_supprimer, sizeof temporaire_a_supprimer, "%s", nom);
    const HANDLE fichier = CreateFileA(nom, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (fichier == INVALID_HANDLE_VALUE) {
        errno = errno_de(GetLastError());
        return nullptr;
    }
    temporaire_present = 1;
    errno = 0;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(fichier), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        const int erreur = cause();
        CloseHandle(fichier);
        supprimer_temporaire(nom);
        errno = erreur;
        return nullptr;
    }
    errno = 0;
    std::FILE* flux = _fdopen(fd, "wb");
    return flux != nullptr ? flux : renoncer(fd, nom);
}

static void fermer_descripteur(int fd)
{
    _close(fd);
}

static int synchroniser_donnees(std::FILE* flux)
{
    return _commit(_fileno(flux));
}

// std::rename does not replace an existing file there.
int remplacer_par(const char* temporaire, const char* nom, bool durable)
{
    const DWORD options = MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0);
    if (MoveFileExA(temporaire, nom, options) == 0)
        return errno_de(GetLastError());
    temporaire_present = 0;
    return 0;
}

int supprimer_temporaire(const char* nom)
{
    temporaire_present = 0;
    errno = 0;
    return std::remove(nom) == 0 ? 0 : cause();
}

int synchroniser_dossier()
{
    return 0;
}

long long taille_sur_disque(const char* nom)
{
    struct _stat64 etat {};
    if (_stat64(nom, &etat) != 0 || (etat.st_mode & _S_IFREG) == 0)
        return -1;
    return etat.st_size;
}

bool meme_nom_autre_casse(const char* /*nom*/, char* /*trouve*/, std::size_t /*taille*/)
{
    return false;
}

long numero_du_processus()
{
    return _getpid();
}

// _isatty also holds for NUL and other character devices; only a console
// has a console mode.
static bool est_la_console(DWORD flux)
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(flux), &mode) != 0;
}

bool sortie_et_erreurs_sur_le_meme_terminal()
{
    return est_la_console(STD_OUTPUT_HANDLE) && est_la_console(STD_ERROR_HANDLE);
}

bool quelqu_un_peut_repondre()
{
    return est_la_console(STD_INPUT_HANDLE) && est_la_console(STD_OUTPUT_HANDLE);
}

#else

static const int interruptions[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

static sigset_t ensemble_des_interruptions()
{
    sigset_t ensemble;
    sigemptyset(&ensemble);
    for (const int numero : interruptions)
        sigaddset(&ensemble, numero);
    return ensemble;
}

// Holds the interruptions back while the temporary appears or goes and the
// flag follows, so that the handler never sees the one without the other.
static sigset_t retenir_les_interruptions()
{
    const sigset_t ensemble = ensemble_des_interruptions();
    sigset_t avant;
    sigprocmask(SIG_BLOCK, &ensemble, &avant);
    return avant;
}

static void relacher_les_interruptions(const sigset_t& avant)
{
    sigprocmask(SIG_SETMASK, &avant, nullptr);
}

// Only async-signal-safe calls: unlink, signal and raise. The signal is
// blocked while this runs, so raising it again ends the process, by that
// signal, as soon as this returns.
extern "C" void interrompre(int numero)
{
    if (temporaire_present != 0)
        unlink(temporaire_a_supprimer);
    std::signal(numero, SIG_DFL);
    std::raise(numero);
}

void regler_signaux()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = interrompre;
    action.sa_mask = ensemble_des_interruptions();
    for (const int numero : interruptions) {
        struct sigaction avant {};
        if (sigaction(numero, nullptr, &avant) == 0 && avant.sa_handler != SIG_IGN)
            sigaction(numero, &action, nullptr);
    }
}

unsigned permissions_d_un_nouveau_fichier()
{
    const mode_t masque = umask(0);
    umask(masque);
    return 0666U & ~static_cast<unsigned>(masque);
}

bool entree_existe(const char* nom, unsigned* permissions)
{
    struct stat etat {};
    errno = 0;
    if (lstat(nom, &etat) != 0)
        return errno != ENOENT;
    if (S_ISREG(etat.st_mode))
        *permissions = etat.st_mode & 0777;
    return true;
}

std::FILE* creer_exclusif(const char* nom, unsigned permissions)
{
    std::snprintf(temporaire_a_supprimer, sizeof temporaire_a_supprimer, "%s", nom);
    const sigset_t avant = retenir_les_interruptions();
    errno = 0;
    // Readable by its owner alone until it has its final bits: another user
    // must not open the picture of an earlier output that was private.
    const int fd = open(nom, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const int erreur_d_ouverture = cause();
    temporaire_present = fd >= 0;
    relacher_les_interruptions(avant);
    if (fd < 0) {
        errno = erreur_d_ouverture;
        return nullptr;
    }
    errno = 0;
    std::FILE* flux = fchmod(fd, permissions) == 0 ? fdopen(fd, "wb") : nullptr;
    return flux != nullptr ? flux : renoncer(fd, nom);
}

static void fermer_descripteur(int fd)
{
    close(fd);
}

static int synchroniser_donnees(std::FILE* flux)
{
#ifdef __linux__
    return fdatasync(fileno(flux));
#else
    return fsync(fileno(flux));
#endif
}

int remplacer_par(const char* temporaire, const char* nom, bool /*durable*/)
{
    const sigset_t avant = retenir_les_interruptions();
    errno = 0;
    const int erreur = std::rename(temporaire, nom) == 0 ? 0 : cause();
    if (erreur == 0)
        temporaire_present = 0;
    relacher_les_interruptions(avant);
    return erreur;
}

int supprimer_temporaire(const char* nom)
{
    const sigset_t avant = retenir_les_interruptions();
    errno = 0;
    const int erreur = std::remove(nom) == 0 ? 0 : cause();
    temporaire_present = 0;
    relacher_les_interruptions(avant);
    return erreur;
}

int synchroniser_dossier()
{
    errno = 0;
    const int dossier = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dossier < 0)
        return cause();
    errno = 0;
    int erreur = fsync(dossier) == 0 ? 0 : cause();
    if (erreur == EINVAL || erreur == ENOTSUP)
        erreur = 0;
    close(dossier); // read-only: its close has nothing left to report
    return erreur;
}

long long taille_sur_disque(const char* nom)
{
    struct stat etat {};
    if (stat(nom, &etat) != 0 || !S_ISREG(etat.st_mode))
        return -1;
    return static_cast<long long>(etat.st_size);
}

bool meme_nom_autre_casse(const char* nom, char* trouve, std::size_t taille)
{
    DIR* dossier = opendir(".");
    if (dossier == nullptr)
        return false;
    bool vu = false;
    while (const dirent* entree = readdir(dossier)) {
        if (strcasecmp(entree->d_name, nom) == 0 && std::strcmp(entree->d_name, nom) != 0) {
            std::snprintf(trouve, taille, "%s", entree->d_name);
            vu = true;
            break;
        }
    }
    closedir(dossier);
    return vu;
}

long numero_du_processus()
{
    return static_cast<long>(getpid());
}

bool sortie_et_erreurs_sur_le_meme_terminal()
{
    struct stat sortie {};
    struct stat erreurs {};
    return isatty(STDOUT_FILENO) != 0 && isatty(STDERR_FILENO) != 0 && fstat(STDOUT_FILENO, &sortie) == 0 &&
           fstat(STDERR_FILENO, &erreurs) == 0 && sortie.st_rdev == erreurs.st_rdev;
}

bool quelqu_un_peut_repondre()
{
    return isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0 && tcgetpgrp(STDIN_FILENO) == getpgrp();
}

#endif

// ---- Both systems --------------------------------------------------------------

static std::FILE* renoncer(int fd, const char* nom)
{
    const int erreur = cause();
    fermer_descripteur(fd);
    supprimer_temporaire(nom);
    errno = erreur;
    return nullptr;
}

int synchroniser(std::FILE* flux)
{
    errno = 0;
    if (std::fflush(flux) != 0)
        return cause();
    errno = 0;
    return synchroniser_donnees(flux) == 0 ? 0 : cause();
}
