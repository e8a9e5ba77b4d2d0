#include "systeme.h"

#include <cerrno>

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

#ifdef _WIN32

std::FILE* creer_exclusif(const char* nom)
{
    const int fd = _open(nom, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    std::FILE* flux = _fdopen(fd, "wb");
    if (flux == nullptr)
        _close(fd);
    return flux;
}

// Windows keeps no permission bits beyond read-only, and a read-only earlier
// output makes the replacement fail rather than lose its protection.
int copier_permissions(const char* /*modele*/, const char* /*nom*/)
{
    return 0;
}

// The causes a replacement can have, in the C library's terms.
static int errno_de(DWORD erreur)
{
    switch (erreur) {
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

// std::rename does not replace an existing file there.
int remplacer(const char* temporaire, const char* nom)
{
    if (MoveFileExA(temporaire, nom, MOVEFILE_REPLACE_EXISTING) != 0)
        return 0;
    return errno_de(GetLastError());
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

bool quelqu_un_peut_repondre()
{
    return est_la_console(STD_INPUT_HANDLE) && est_la_console(STD_OUTPUT_HANDLE);
}

#else

// "x" is C11's exclusive creation; Windows' C library ignores it, hence the
// other branch.
std::FILE* creer_exclusif(const char* nom)
{
    return std::fopen(nom, "wbx");
}

int copier_permissions(const char* modele, const char* nom)
{
    struct stat etat {};
    if (lstat(modele, &etat) != 0 || !S_ISREG(etat.st_mode))
        return 0; // nothing there, or a link or other entry that is not ours to copy
    errno = 0;
    return chmod(nom, etat.st_mode & 0777) == 0 ? 0 : cause();
}

// Where the system can swap two names in one step, the result takes the
// output's name that way and the earlier output, now under the temporary's
// name, is unlinked: as atomic as renaming over it, but renaming over an
// existing file on ext4 also starts writing the whole result back to disk at
// once, which made a run of a large picture half again as slow as a copy.
// Returns 0, the cause of the failure, or -1 when a plain rename must do.
static int echanger(const char* temporaire, const char* nom)
{
#ifdef RENAME_EXCHANGE
    struct stat etat {};
    if (lstat(nom, &etat) != 0 || S_ISDIR(etat.st_mode)) // nothing to swap with, or not ours to move
        return -1;
    errno = 0;
    if (renameat2(AT_FDCWD, temporaire, AT_FDCWD, nom, RENAME_EXCHANGE) != 0)
        return errno == EINVAL || errno == ENOSYS ? -1 : cause(); // -1: not on this file system
    unlink(temporaire);
    return 0;
#else
    (void)temporaire;
    (void)nom;
    return -1;
#endif
}

int remplacer(const char* temporaire, const char* nom)
{
    const int echange = echanger(temporaire, nom);
    if (echange >= 0)
        return echange;
    errno = 0;
    return std::rename(temporaire, nom) == 0 ? 0 : cause();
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

bool quelqu_un_peut_repondre()
{
    return isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0 && tcgetpgrp(STDIN_FILENO) == getpgrp();
}

#endif
