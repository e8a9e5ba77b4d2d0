// The system layer on Windows.
//
// Ctrl-C, Ctrl-Break and closing the console run their handler on a thread
// of its own while the run goes on. The handler first stops the run's own
// thread, so that nothing more is printed or done; if that thread is inside
// a held step (the temporary appearing, taking a name or going), it lets it
// finish the step and stop for good at its end. It then removes the
// temporary, if there is one, and ends the process with the status Windows
// gives a console program ended by Ctrl-C.
#define _CRT_RAND_S // rand_s, from the system's generator
#include <cstdlib>

#include "systeme.h"
#include "systeme_interne.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

static HANDLE fil_du_programme = nullptr;        // the run's own thread
static SRWLOCK verrou_des_etapes = SRWLOCK_INIT; // held by the run's thread through a held step
static std::atomic<bool> interrompu{false};
static int profondeur_de_retenue = 0; // the run's thread alone counts its holds

static BOOL WINAPI interrompre(DWORD /*evenement*/)
{
    SuspendThread(fil_du_programme);
    if (TryAcquireSRWLockExclusive(&verrou_des_etapes) == 0) {
        // Inside a held step: it ends it, sees the flag and waits there.
        interrompu = true;
        ResumeThread(fil_du_programme);
        AcquireSRWLockExclusive(&verrou_des_etapes);
    }
    if (temporaire_present)
        DeleteFileA(temporaire_a_supprimer);
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

void regler_signaux()
{
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &fil_du_programme, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    SetConsoleCtrlHandler(interrompre, TRUE);
}

void retenir_les_interruptions()
{
    if (profondeur_de_retenue++ == 0)
        AcquireSRWLockExclusive(&verrou_des_etapes);
}

void relacher_les_interruptions()
{
    if (--profondeur_de_retenue > 0)
        return;
    ReleaseSRWLockExclusive(&verrou_des_etapes);
    // The handler has begun: nothing more happens on this thread.
    while (interrompu)
        Sleep(INFINITE);
}

// There are no links here that anyone may plant in a shared folder.
std::FILE* ouvrir_l_entree(const char* nom, bool& plante)
{
    plante = false;
    errno = 0;
    return std::fopen(nom, "rb");
}

static bool entree_connue = false;
static struct _stat64 etat_de_l_entree {
};

int examiner_l_entree(std::FILE* flux)
{
    errno = 0;
    entree_connue = _fstat64(_fileno(flux), &etat_de_l_entree) == 0;
    return entree_connue && (etat_de_l_entree.st_mode & _S_IFDIR) != 0 ? EISDIR : 0;
}

long long taille_de_l_entree()
{
    if (!entree_connue || (etat_de_l_entree.st_mode & _S_IFREG) == 0)
        return -1;
    return etat_de_l_entree.st_size;
}

// Windows keeps no permission bits beyond read-only, and a read-only earlier
// output makes the replacement fail rather than lose its protection.
unsigned permissions_de_la_sortie(const char* /*nom*/)
{
    return 0;
}

int donner_permissions(std::FILE* /*flux*/, unsigned /*permissions*/)
{
    return 0;
}

int tirer_au_hasard(unsigned char* octets, std::size_t taille)
{
    for (std::size_t i = 0; i < taille; ++i) {
        unsigned int tire = 0;
        if (rand_s(&tire) != 0)
            return EIO;
        octets[i] = static_cast<unsigned char>(tire);
    }
    return 0;
}

// The causes a creation or a move can have, in the C library's terms.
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

// Open with FILE_SHARE_DELETE, so that the handler can remove it while the
// run's thread still holds it: it goes when the process ends.
std::FILE* creer_exclusif(const char* nom)
{
    retenir_les_interruptions();
    std::snprintf(temporaire_a_supprimer, sizeof temporaire_a_supprimer, "%s", nom);
    const HANDLE fichier = CreateFileA(nom, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const int erreur_de_creation = fichier == INVALID_HANDLE_VALUE ? errno_de(GetLastError()) : 0;
    temporaire_present = fichier != INVALID_HANDLE_VALUE;
    relacher_les_interruptions();
    if (erreur_de_creation != 0) {
        errno = erreur_de_creation;
        return nullptr;
    }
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

int garder_descripteur(std::FILE* flux)
{
    errno = 0;
    return _dup(_fileno(flux));
}

int synchroniser_descripteur(int fd)
{
    errno = 0;
    return _commit(fd) == 0 ? 0 : cause();
}

void fermer_descripteur(int fd)
{
    _close(fd);
}

int placer_si_libre(const char* temporaire, const char* nom)
{
    retenir_les_interruptions();
    const int erreur = MoveFileExA(temporaire, nom, 0) != 0 ? 0 : errno_de(GetLastError());
    if (erreur == 0)
        temporaire_present = false;
    relacher_les_interruptions();
    return erreur;
}

// std::rename does not replace an existing file there.
int remplacer_par(const char* temporaire, const char* nom)
{
    retenir_les_interruptions();
    const int erreur = MoveFileExA(temporaire, nom, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0
                           ? 0
                           : errno_de(GetLastError());
    if (erreur == 0)
        temporaire_present = false;
    relacher_les_interruptions();
    return erreur;
}

int synchroniser_dossier()
{
    return 0;
}

bool meme_nom_autre_casse(const char* /*nom*/, char* /*trouve*/, std::size_t /*taille*/)
{
    return false;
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
