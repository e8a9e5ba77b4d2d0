// The system layer on Windows.
//
// Ctrl-C, Ctrl-Break and closing the console run their handler on a thread
// of its own while the run goes on. The handler stops nothing: it says the
// run is interrupted, takes the lock that the run's thread holds through
// each step that makes, moves or removes the temporary (so it waits for one
// under way to end, and that thread then stops for good at its end), removes
// the temporary, if there is one, and ends the process with the status
// Windows gives a console program ended by Ctrl-C. It calls nothing that
// needs a lock the run's thread may hold (the heap's, a stream's), so it
// cannot wait forever; a second Ctrl-C waits for the first to end the run.
#include "appels.h"
#include "droits_windows.h"
#include "systeme.h"
#include "systeme_interne.h"
#include "temporaire.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <aclapi.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

Appels appels;

static SRWLOCK verrou_des_etapes = SRWLOCK_INIT; // held by the run's thread through a held step
static std::atomic<bool> interrompu{false};
static int profondeur_de_retenue = 0; // the run's thread alone counts its holds

static BOOL WINAPI interrompre(DWORD /*evenement*/)
{
    interrompu = true;
    AcquireSRWLockExclusive(&verrou_des_etapes);
    if (le_temporaire.vue.present)
        appels.DeleteFileA(le_temporaire.vue.nom);
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

void regler_signaux()
{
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

// The causes Windows gives that the C library has an errno for; any other
// is kept as itself, above every errno, and told by texte_de_la_cause with
// its number and the system's own words.
constexpr int causes_de_windows = 1 << 24;

// A file another program holds open without sharing it, or has locked.
constexpr int en_cours_d_utilisation = causes_de_windows + ERROR_SHARING_VIOLATION;

static int cause_de(DWORD erreur)
{
    switch (erreur) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return en_cours_d_utilisation;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
        return EINVAL;
    case ERROR_IO_DEVICE:
        return EIO;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    default:
        return erreur != 0 && erreur < static_cast<DWORD>(INT_MAX - causes_de_windows)
                   ? causes_de_windows + static_cast<int>(erreur)
                   : EIO;
    }
}

// The cause of the Windows call that just failed.
static int cause_windows()
{
    return cause_de(GetLastError());
}

// A stream of `mode` over the handle `fichier`, opened with `options`
// (_O_RDONLY or _O_WRONLY, with _O_BINARY), or null with errno holding the
// cause, the handle closed and the file `cree`, when the caller just created
// it, removed.
static std::FILE* flux_sur(HANDLE fichier, int options, const char* mode, const char* cree)
{
    errno = 0;
    const int fd = appels.open_osfhandle(reinterpret_cast<intptr_t>(fichier), options);
    if (fd < 0) {
        const int erreur = cause();
        CloseHandle(fichier);
        if (cree != nullptr)
            appels.DeleteFileA(cree);
        errno = erreur;
        return nullptr;
    }
    errno = 0;
    std::FILE* flux = appels.fdopen(fd, mode);
    if (flux == nullptr) {
        const int erreur = cause();
        appels.close(fd);
        if (cree != nullptr)
            appels.DeleteFileA(cree);
        errno = erreur;
    }
    return flux;
}

// There are no links here that anyone may plant in a shared folder. The
// input is opened as fopen would open it, shared for reading and writing,
// but through the system's own call, so that a file another program holds
// is said to be in use rather than refused.
std::FILE* ouvrir_l_entree(const char* nom, bool& plante)
{
    plante = false;
    HANDLE fichier = appels.CreateFileA(nom, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (fichier == INVALID_HANDLE_VALUE) {
        errno = cause_windows();
        return nullptr;
    }
    return flux_sur(fichier, _O_RDONLY | _O_BINARY, "rb", nullptr);
}

const char* texte_de_la_cause(int erreur)
{
    if (erreur == en_cours_d_utilisation)
        return "fichier en cours d'utilisation par un autre programme";
    if (erreur < causes_de_windows)
        return std::strerror(erreur);
    static char texte[512];
    const auto code = static_cast<DWORD>(erreur - causes_de_windows);
    const int debut = std::snprintf(texte, sizeof texte, "erreur Windows %lu : ", static_cast<unsigned long>(code));
    DWORD longueur = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                    MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), texte + debut,
                                    static_cast<DWORD>(sizeof texte) - static_cast<DWORD>(debut), nullptr);
    // Its text ends in a line end, and the line has its own.
    while (longueur > 0 && (texte[debut + longueur - 1] == '\n' || texte[debut + longueur - 1] == '\r'))
        texte[debut + --longueur] = '\0';
    if (longueur == 0)
        std::snprintf(texte + debut, sizeof texte - static_cast<std::size_t>(debut), "(sans description)");
    return texte;
}

static bool entree_connue = false;
static struct _stat64 etat_de_l_entree {
};
// Who may do what with the input, as its security descriptor says, every
// entry made its own (droits_windows.h): none (`taille_de_la_dacl` 0) when it
// has none or it could not be read, and the output then keeps its owner's
// alone. Laid out as Windows lays a list out, so aligned as its entries are.
alignas(DWORD) static unsigned char dacl_de_l_entree[TAILLE_MAX_D_UNE_DACL];
static std::size_t taille_de_la_dacl = 0;

int examiner_l_entree(std::FILE* flux)
{
    errno = 0;
    entree_connue = appels.fstat64(_fileno(flux), &etat_de_l_entree) == 0;
    if (entree_connue && (etat_de_l_entree.st_mode & _S_IFDIR) != 0)
        return EISDIR;
    // The C runtime gives a stream's handle as an integer.
    auto* const fichier = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(flux))); // NOLINT(performance-no-int-to-ptr)
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descripteur = nullptr;
    if (appels.GetSecurityInfo(fichier, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                               &descripteur) == ERROR_SUCCESS &&
        dacl != nullptr)
        taille_de_la_dacl =
            dacl_de_la_sortie(reinterpret_cast<const unsigned char*>(dacl), dacl->AclSize, dacl_de_l_entree);
    LocalFree(descripteur);
    return 0;
}

long long taille_de_l_entree()
{
    if (!entree_connue || (etat_de_l_entree.st_mode & _S_IFREG) == 0)
        return -1;
    return etat_de_l_entree.st_size;
}

// Windows keeps no permission bits beyond read-only, and a read-only earlier
// output makes the replacement fail rather than lose its protection. Who may
// read the output is its security descriptor's to say (donner_permissions).
unsigned permissions_de_la_sortie(const char* /*nom*/)
{
    return 0;
}

// The temporary, complete, gets the input's DACL as its own (none inherited
// from the folder), so that nobody may read the output whom the input
// refuses. Without the input's, it keeps its owner's alone.
int donner_permissions(std::FILE* flux, unsigned /*permissions*/)
{
    if (taille_de_la_dacl == 0)
        return 0;
    auto* const fichier = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(flux))); // NOLINT(performance-no-int-to-ptr)
    const DWORD erreur =
        appels.SetSecurityInfo(fichier, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                               nullptr, nullptr, reinterpret_cast<PACL>(dacl_de_l_entree), nullptr);
    return erreur == ERROR_SUCCESS ? 0 : cause_de(erreur);
}

int tirer_au_hasard(unsigned char* octets, std::size_t taille)
{
    for (std::size_t i = 0; i < taille; ++i) {
        unsigned int tire = 0;
        if (const errno_t erreur = appels.rand_s(&tire))
            return erreur;
        octets[i] = static_cast<unsigned char>(tire);
    }
    return 0;
}

// A security descriptor that lets the running user alone in, whatever the
// folder would hand down. Returns false when it cannot be made, with the
// cause in errno.
static bool pour_soi_seul(SECURITY_DESCRIPTOR& descripteur)
{
    static unsigned char utilisateur[256];
    static unsigned char liste[512];
    HANDLE jeton = nullptr;
    DWORD longueur = 0;
    if (appels.OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &jeton) == 0) {
        errno = cause_windows();
        return false;
    }
    const BOOL lu = appels.GetTokenInformation(jeton, TokenUser, utilisateur, sizeof utilisateur, &longueur);
    const int erreur = cause_windows();
    CloseHandle(jeton);
    if (lu == 0) {
        errno = erreur;
        return false;
    }
    const PSID soi = reinterpret_cast<TOKEN_USER*>(utilisateur)->User.Sid;
    auto* const acl = reinterpret_cast<PACL>(liste);
    const bool fait = InitializeAcl(acl, sizeof liste, ACL_REVISION) != 0 &&
                      AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, soi) != 0 &&
                      InitializeSecurityDescriptor(&descripteur, SECURITY_DESCRIPTOR_REVISION) != 0 &&
                      SetSecurityDescriptorDacl(&descripteur, TRUE, acl, FALSE) != 0 &&
                      SetSecurityDescriptorControl(&descripteur, SE_DACL_PROTECTED, SE_DACL_PROTECTED) != 0;
    if (!fait)
        errno = cause_windows();
    return fait;
}

// Opened for writing and for its security descriptor, and shared with no
// one for reading or writing: only for deletion, so that the handler can
// remove it, and the move rename it, while this run still holds it (it goes
// when the process ends). Its descriptor keeps everyone else out.
std::FILE* creer_pour_soi_seul(const char* nom)
{
    SECURITY_DESCRIPTOR descripteur;
    if (!pour_soi_seul(descripteur))
        return nullptr;
    SECURITY_ATTRIBUTES securite{sizeof securite, &descripteur, FALSE};
    HANDLE fichier = appels.CreateFileA(nom, GENERIC_WRITE | WRITE_DAC | READ_CONTROL, FILE_SHARE_DELETE, &securite,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (fichier == INVALID_HANDLE_VALUE) {
        errno = cause_windows();
        return nullptr;
    }
    return flux_sur(fichier, _O_WRONLY | _O_BINARY, "wb", nom);
}

int garder_descripteur(std::FILE* flux)
{
    errno = 0;
    return appels.dup(_fileno(flux));
}

// _commit is FlushFileBuffers: the data is on disk before the move.
int synchroniser_descripteur(int fd)
{
    errno = 0;
    return appels.commit(fd) == 0 ? 0 : cause();
}

void fermer_descripteur(int fd)
{
    appels.close(fd);
}

int renommer_si_libre(const char* temporaire, const char* nom)
{
    return appels.MoveFileExA(temporaire, nom, 0) != 0 ? 0 : cause_windows();
}

// std::rename does not replace an existing file there. The write-through
// flag asks for the move on disk, but only a move across volumes keeps that
// promise, and Windows has no call that puts a folder's entries on disk.
int renommer_par_dessus(const char* temporaire, const char* nom)
{
    return appels.MoveFileExA(temporaire, nom, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0
               ? 0
               : cause_windows();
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
