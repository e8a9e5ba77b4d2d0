// The Windows system layer in process, run under Wine by a Windows cross
// build: what no run of the programs shows from outside, the access list the
// output gets of the input's as Windows reads it, and the words of a cause
// Windows gives. Prints each check that fails, and exits 1 if any did.
#include "droits_windows.h"
#include "pipeline.h"
#include "systeme.h"
#include "systeme_interne.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <aclapi.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern const char nomprogramme[] = "essai_windows";
extern const char outfilename[] = "ballon_essai.BMP";

namespace {

int echecs = 0;

void verifier(bool vrai, const std::string& quoi)
{
    if (!vrai) {
        std::fprintf(stderr, "FAILED: %s\n", quoi.c_str());
        ++echecs;
    }
}

using Entree = std::vector<unsigned char>; // an access entry's bytes, header included

// The entries of `dacl`, in order.
std::vector<Entree> entrees_de(PACL dacl)
{
    std::vector<Entree> entrees;
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (GetAce(dacl, i, &ace) == 0)
            break;
        const auto* octets = static_cast<const unsigned char*>(ace);
        entrees.emplace_back(octets, octets + static_cast<const ACE_HEADER*>(ace)->AceSize);
    }
    return entrees;
}

std::vector<unsigned char> sid_connu(WELL_KNOWN_SID_TYPE type)
{
    std::vector<unsigned char> sid(SECURITY_MAX_SID_SIZE);
    auto taille = static_cast<DWORD>(sid.size());
    if (CreateWellKnownSid(type, nullptr, sid.data(), &taille) == 0)
        return {};
    sid.resize(taille);
    return sid;
}

// The rule of the output's DACL (droits_windows.h, held to its table of
// cases by test_etapes) reads and writes a list as Windows itself lays one
// out: a list Windows made gets the input's entries, in order, each
// inherited one made explicit, in a list Windows finds valid. Wine keeps no
// DACL it is given (it makes one of the host's mode bits), so the copy is
// looked at in memory.
void la_dacl_de_l_entree_passe_entiere()
{
    std::vector<unsigned char> admins = sid_connu(WinBuiltinAdministratorsSid), chacun = sid_connu(WinWorldSid),
                               invites = sid_connu(WinBuiltinGuestsSid);
    alignas(DWORD) unsigned char liste[1024] = {};
    auto* const acl = reinterpret_cast<PACL>(liste);
    // As a folder hands them down: one entry of the file's own, then inherited ones, a refusal among them.
    const bool faite = !admins.empty() && !chacun.empty() && !invites.empty() &&
                       InitializeAcl(acl, sizeof liste, ACL_REVISION) != 0 &&
                       AddAccessAllowedAceEx(acl, ACL_REVISION, 0, FILE_ALL_ACCESS, admins.data()) != 0 &&
                       AddAccessDeniedAceEx(acl, ACL_REVISION, INHERITED_ACE, FILE_GENERIC_READ, invites.data()) != 0 &&
                       AddAccessAllowedAceEx(acl, ACL_REVISION, INHERITED_ACE | OBJECT_INHERIT_ACE, FILE_GENERIC_READ,
                                             chacun.data()) != 0;
    verifier(faite, "cannot make the input's DACL");
    const std::vector<Entree> avant = entrees_de(acl);
    alignas(DWORD) static unsigned char copie[TAILLE_MAX_D_UNE_DACL];
    const std::size_t taille = dacl_de_la_sortie(liste, sizeof liste, copie);
    verifier(taille > 0 && IsValidAcl(reinterpret_cast<PACL>(copie)) != 0, "no valid copy of the DACL was made");
    const std::vector<Entree> apres = entrees_de(reinterpret_cast<PACL>(copie));
    verifier(apres.size() == avant.size(),
             "the copy has " + std::to_string(apres.size()) + " entries, not " + std::to_string(avant.size()));
    for (std::size_t i = 0; i < avant.size() && i < apres.size(); ++i) {
        Entree attendue = avant[i];
        reinterpret_cast<ACE_HEADER*>(attendue.data())->AceFlags &= static_cast<BYTE>(~INHERITED_ACE);
        verifier(apres[i] == attendue, "entry " + std::to_string(i) + " of the copy is not the input's, explicit");
    }
    verifier(entrees_de(acl) == avant, "the input's own DACL was changed");
}

// A cause the C library has a word for is told in its words; any other one
// by its Windows number and the system's own text, never as another cause.
void les_causes_gardent_leurs_mots()
{
    errno = 0;
    std::FILE* f = creer_pour_soi_seul("a<b.tmp");
    verifier(f == nullptr && cause() == EINVAL,
             std::string("an invalid name is not told as one: ") + texte_de_la_cause(cause()));
    if (f != nullptr)
        std::fclose(f);

    // Wine refuses a device's name with a stream as an invalid handle, a
    // cause the C library has no errno for.
    errno = 0;
    f = creer_pour_soi_seul("CON:x");
    const std::string texte = f == nullptr ? texte_de_la_cause(cause()) : "";
    const std::string debut = "erreur Windows 6 : ";
    verifier(texte.compare(0, debut.size(), debut) == 0 && texte.size() > debut.size() + 3 &&
                 texte.find("sans description") == std::string::npos && texte.find('\n') == std::string::npos,
             "an unmapped cause is told as \"" + texte + "\"");
    if (f != nullptr)
        std::fclose(f);
}

// The lines standard output and standard error get while `etape` runs.
template <class Etape> std::string lignes_pendant(Etape etape)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const int sortie = _dup(1), erreurs = _dup(2);
    const int fichier = _open("lignes.txt", _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (sortie < 0 || erreurs < 0 || fichier < 0 || _dup2(fichier, 1) != 0 || _dup2(fichier, 2) != 0)
        return "(cannot catch the lines)";
    etape();
    std::fflush(stdout);
    std::fflush(stderr);
    _dup2(sortie, 1);
    _dup2(erreurs, 2);
    _close(sortie);
    _close(erreurs);
    _close(fichier);
    std::string lignes; // with Windows' line ends as one
    if (std::FILE* lu = std::fopen("lignes.txt", "rb")) {
        for (int c = std::fgetc(lu); c != EOF; c = std::fgetc(lu))
            if (c != '\r')
                lignes += static_cast<char>(c);
        std::fclose(lu);
    }
    DeleteFileA("lignes.txt");
    return lignes;
}

// A file that another program holds open without sharing it is said to be
// in use, in French, in the one line: for the input, and for the output's
// name when the result is to take it.
void un_fichier_tenu_est_dit_en_usage()
{
    const std::string en_usage = "fichier en cours d'utilisation par un autre programme";
    HANDLE tenu =
        CreateFileA("ballon.BMP", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    verifier(tenu != INVALID_HANDLE_VALUE, "cannot make ballon.BMP");
    const std::string lignes = lignes_pendant([] { mettre_donnees_dans_tableau(); });
    verifier(lignes == "erreur" + std::string(nomprogramme) + " : impossible d'ouvrir ballon.BMP : " + en_usage + "\n",
             "the input held by another program gives \"" + lignes + "\"");
    CloseHandle(tenu);
    DeleteFileA("ballon.BMP");

    // A temporary that another program holds as well cannot take the name.
    tenu = CreateFileA("ballon_essai.BMP.tmp", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    verifier(tenu != INVALID_HANDLE_VALUE, "cannot make a temporary");
    const int erreur = renommer_par_dessus("ballon_essai.BMP.tmp", outfilename);
    verifier(erreur != 0 && texte_de_la_cause(erreur) == en_usage,
             std::string("a temporary held by another program is told as \"") + texte_de_la_cause(erreur) + "\"");
    CloseHandle(tenu);
    DeleteFileA("ballon_essai.BMP.tmp");
    DeleteFileA(outfilename);
}

} // namespace

int main()
{
    char dossier[MAX_PATH];
    char modele[MAX_PATH];
    if (GetTempPathA(sizeof dossier, dossier) == 0 || GetTempFileNameA(dossier, "ess", 0, modele) == 0 ||
        DeleteFileA(modele) == 0 || CreateDirectoryA(modele, nullptr) == 0 || SetCurrentDirectoryA(modele) == 0) {
        std::fprintf(stderr, "FAILED: cannot make a folder to work in\n");
        return 1;
    }
    la_dacl_de_l_entree_passe_entiere();
    les_causes_gardent_leurs_mots();
    un_fichier_tenu_est_dit_en_usage();
    SetCurrentDirectoryA(dossier);
    RemoveDirectoryA(modele);
    if (echecs == 0)
        std::printf("passed\n");
    return echecs == 0 ? 0 : 1;
}
