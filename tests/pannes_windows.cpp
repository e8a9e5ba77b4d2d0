// The fault injector's Windows half: it puts its own calls in the table of
// calls (appels.h) for each of the run's calls that reach a file or the
// random generator, each counted as an operation of pannes.h and then made
// by the real one. The C runtime has no streams of a program's own making,
// so the steps' stream calls are counted themselves: fread (lire), fwrite
// (ecrire), fflush (vider), fclose and _close (fermer), and ferror, which
// says so of a stream whose read or write was failed. Also counted:
// _fstat64 (examiner), GetSecurityInfo (acl), SetSecurityInfo
// (permissions), rand_s (tirer), OpenProcessToken, GetTokenInformation,
// CreateFileA, _open_osfhandle and _fdopen (creer, or ouvrir on a file
// that is opened rather than created: the input), _dup (garder), _commit
// (synchroniser), MoveFileExA (placer, or renommer when it may replace) and
// remove (supprimer). The handler's DeleteFileA is left as the system has it.
// A call of Windows' own made to fail gives the code that stands for the
// effect's errno; one of the C runtime's, the errno.
#include "appels.h"
#include "pannes.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

// The calls as the system has them, taken before the injector's own are put
// in their place.
Appels reels;

// What each handle, descriptor and stream of the program's is the file of.
std::map<HANDLE, std::string> noms_des_handles;
std::map<int, std::string> noms_des_descripteurs;
std::map<std::FILE*, std::string> noms_des_flux;
std::set<std::string> ouverts; // the files opened rather than created

// How a call that makes a handle, a descriptor or a stream of the file `nom`
// counts: opened, or created.
const char* ouvrir_ou_creer(const std::string& nom)
{
    return ouverts.count(nom) != 0 ? "ouvrir" : "creer";
}
std::set<std::FILE*> flux_en_erreur;

template <class Cle> std::string nom_de(const std::map<Cle, std::string>& noms, Cle cle)
{
    const auto trouve = noms.find(cle);
    return trouve == noms.end() ? "?" : trouve->second;
}

// The code Windows gives for the failure errno holds.
DWORD code_de_l_echec()
{
    switch (errno) {
    case ENOSPC:
        return ERROR_DISK_FULL;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENOTSUP:
        return ERROR_NOT_SUPPORTED;
    default:
        return ERROR_IO_DEVICE;
    }
}

// Whether a call of Windows' own, counted as `operation` on `nom`, is to
// fail: its code is then set as the last error.
bool echoue_sous_windows(const char* operation, const std::string& nom, const std::string& detail = "")
{
    if (compter(operation, nom, detail) != Sort::echec)
        return false;
    SetLastError(code_de_l_echec());
    return true;
}

// A read cut short is not offered: fread gives fewer items only at the end
// of the file or on an error, and here no stream of the injector's own sits
// under it to move fewer bytes than asked.
std::size_t fread_compte(void* octets, std::size_t taille, std::size_t nombre, std::FILE* flux)
{
    switch (compter("lire", nom_de(noms_des_flux, flux), std::to_string(taille * nombre))) {
    case Sort::echec:
        flux_en_erreur.insert(flux);
        return 0;
    case Sort::court:
        std::fputs("PANNE: no read is cut short on Windows\n", stderr);
        std::abort();
    case Sort::normal:
        break;
    }
    return reels.fread(octets, taille, nombre, flux);
}

int ferror_compte(std::FILE* flux)
{
    return flux_en_erreur.count(flux) != 0 ? 1 : reels.ferror(flux);
}

std::size_t fwrite_compte(const void* octets, std::size_t taille, std::size_t nombre, std::FILE* flux)
{
    if (compter("ecrire", nom_de(noms_des_flux, flux), std::to_string(taille * nombre)) != Sort::normal) {
        flux_en_erreur.insert(flux);
        return 0;
    }
    return reels.fwrite(octets, taille, nombre, flux);
}

int fflush_compte(std::FILE* flux)
{
    if (compter("vider", nom_de(noms_des_flux, flux)) == Sort::echec)
        return EOF;
    return reels.fflush(flux);
}

// A failed close releases the stream all the same, as Linux's close does.
int fclose_compte(std::FILE* flux)
{
    const Sort sort = compter("fermer", nom_de(noms_des_flux, flux));
    const int erreur = errno;
    noms_des_flux.erase(flux);
    flux_en_erreur.erase(flux);
    const int resultat = reels.fclose(flux);
    if (sort == Sort::echec) {
        errno = erreur;
        return EOF;
    }
    return resultat;
}

int remove_compte(const char* nom)
{
    if (compter("supprimer", nom) == Sort::echec)
        return -1;
    return reels.remove(nom);
}

// The file of `fd`: one of the program's own, or that of the stream it is
// under (the input's, opened by name).
std::string nom_du_descripteur(int fd)
{
    for (const auto& [flux, nom] : noms_des_flux)
        if (_fileno(flux) == fd)
            return nom;
    return nom_de(noms_des_descripteurs, fd);
}

// The file of `fichier`: one the program created, or that of a stream.
std::string nom_du_handle(HANDLE fichier)
{
    for (const auto& [flux, nom] : noms_des_flux)
        if (reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(flux))) == fichier) // NOLINT(performance-no-int-to-ptr)
            return nom;
    return nom_de(noms_des_handles, fichier);
}

int fstat64_compte(int fd, struct _stat64* etat)
{
    if (compter("examiner", nom_du_descripteur(fd)) == Sort::echec)
        return -1;
    return reels.fstat64(fd, etat);
}

DWORD WINAPI GetSecurityInfo_compte(HANDLE fichier, SE_OBJECT_TYPE type, SECURITY_INFORMATION quoi, PSID* proprietaire,
                                    PSID* groupe, PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descripteur)
{
    if (echoue_sous_windows("acl", nom_du_handle(fichier), "lire"))
        return GetLastError();
    return reels.GetSecurityInfo(fichier, type, quoi, proprietaire, groupe, dacl, sacl, descripteur);
}

DWORD WINAPI SetSecurityInfo_compte(HANDLE fichier, SE_OBJECT_TYPE type, SECURITY_INFORMATION quoi, PSID proprietaire,
                                    PSID groupe, PACL dacl, PACL sacl)
{
    if (echoue_sous_windows("permissions", nom_du_handle(fichier)))
        return GetLastError();
    return reels.SetSecurityInfo(fichier, type, quoi, proprietaire, groupe, dacl, sacl);
}

errno_t rand_s_compte(unsigned int* tire)
{
    if (compter("tirer", "hasard", std::to_string(sizeof *tire)) == Sort::echec)
        return errno;
    if (tirer_des_zeros()) {
        *tire = 0;
        return 0;
    }
    return reels.rand_s(tire);
}

// The running user's token, read to make the temporary's access list.
BOOL WINAPI OpenProcessToken_compte(HANDLE processus, DWORD acces, PHANDLE jeton)
{
    if (echoue_sous_windows("creer", "jeton"))
        return FALSE;
    return reels.OpenProcessToken(processus, acces, jeton);
}

BOOL WINAPI GetTokenInformation_compte(HANDLE jeton, TOKEN_INFORMATION_CLASS quoi, LPVOID information, DWORD taille,
                                       PDWORD longueur)
{
    if (echoue_sous_windows("creer", "jeton"))
        return FALSE;
    return reels.GetTokenInformation(jeton, quoi, information, taille, longueur);
}

HANDLE WINAPI CreateFileA_compte(LPCSTR nom, DWORD acces, DWORD partage, LPSECURITY_ATTRIBUTES securite,
                                 DWORD disposition, DWORD attributs, HANDLE modele)
{
    if (disposition == OPEN_EXISTING)
        ouverts.insert(nom);
    if (echoue_sous_windows(ouvrir_ou_creer(nom), nom))
        return INVALID_HANDLE_VALUE;
    HANDLE fichier = reels.CreateFileA(nom, acces, partage, securite, disposition, attributs, modele);
    if (fichier != INVALID_HANDLE_VALUE)
        noms_des_handles[fichier] = nom;
    return fichier;
}

int open_osfhandle_compte(intptr_t handle, int options)
{
    const std::string nom =
        nom_de(noms_des_handles, reinterpret_cast<HANDLE>(handle)); // NOLINT(performance-no-int-to-ptr)
    if (compter(ouvrir_ou_creer(nom), nom) == Sort::echec)
        return -1;
    const int fd = reels.open_osfhandle(handle, options);
    if (fd >= 0)
        noms_des_descripteurs[fd] = nom;
    return fd;
}

std::FILE* fdopen_compte(int fd, const char* mode)
{
    const std::string nom = nom_du_descripteur(fd);
    if (compter(ouvrir_ou_creer(nom), nom) == Sort::echec)
        return nullptr;
    std::FILE* flux = reels.fdopen(fd, mode);
    if (flux != nullptr)
        noms_des_flux[flux] = nom;
    return flux;
}

// The second descriptor kept on the temporary, of the same file: it keeps
// its name.
int dup_compte(int fd)
{
    const std::string nom = nom_du_descripteur(fd);
    if (compter("garder", nom) == Sort::echec)
        return -1;
    const int copie = reels.dup(fd);
    if (copie >= 0)
        noms_des_descripteurs[copie] = nom;
    return copie;
}

int commit_compte(int fd)
{
    if (compter("synchroniser", nom_du_descripteur(fd)) == Sort::echec)
        return -1;
    return reels.commit(fd);
}

// A failed close releases the descriptor all the same.
int close_compte(int fd)
{
    const Sort sort = compter("fermer", nom_du_descripteur(fd));
    const int erreur = errno;
    noms_des_descripteurs.erase(fd);
    const int resultat = reels.close(fd);
    if (sort == Sort::echec) {
        errno = erreur;
        return -1;
    }
    return resultat;
}

BOOL WINAPI MoveFileExA_compte(LPCSTR ancien, LPCSTR nouveau, DWORD options)
{
    if (echoue_sous_windows((options & MOVEFILE_REPLACE_EXISTING) != 0 ? "renommer" : "placer", ancien, nouveau))
        return FALSE;
    return reels.MoveFileExA(ancien, nouveau, options);
}

// Puts the counted calls in the table, before the run begins: the table's
// own are constants, there before any code runs.
[[maybe_unused]] const bool en_place = [] {
    reels = appels;
    appels.fread = fread_compte;
    appels.ferror = ferror_compte;
    appels.fwrite = fwrite_compte;
    appels.fflush = fflush_compte;
    appels.fclose = fclose_compte;
    appels.remove = remove_compte;
    appels.fstat64 = fstat64_compte;
    appels.GetSecurityInfo = GetSecurityInfo_compte;
    appels.SetSecurityInfo = SetSecurityInfo_compte;
    appels.rand_s = rand_s_compte;
    appels.OpenProcessToken = OpenProcessToken_compte;
    appels.GetTokenInformation = GetTokenInformation_compte;
    appels.CreateFileA = CreateFileA_compte;
    appels.open_osfhandle = open_osfhandle_compte;
    appels.fdopen = fdopen_compte;
    appels.dup = dup_compte;
    appels.commit = commit_compte;
    appels.close = close_compte;
    appels.MoveFileExA = MoveFileExA_compte;
    return true;
}();

} // namespace
