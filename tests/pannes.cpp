// The fault injector's bookkeeping (pannes.h), the same on every system: what
// PANNE, JOURNAL, COUPURE and HASARD ask, and the count of each operation.
#include "pannes.h"

#include "effets.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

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

// Each line is on its way to the file before the call it notes is made: a
// power cut or a fault just after leaves it there.
void journaliser(const std::string& ligne)
{
    static std::FILE* const journal = [] {
        const char* chemin = std::getenv("JOURNAL");
        return chemin == nullptr ? nullptr : std::fopen(chemin, "ab");
    }();
    if (journal != nullptr &&
        (std::fwrite(ligne.data(), 1, ligne.size(), journal) != ligne.size() || std::fflush(journal) != 0))
        std::abort();
}

// The number the environment variable `variable` holds, 0 when it is unset.
long nombre(const char* variable)
{
    const char* texte = std::getenv(variable);
    return texte == nullptr ? 0 : std::strtol(texte, nullptr, 10);
}

} // namespace

// The count of each operation's calls.
static std::map<std::string, int>& appels_comptes()
{
    static std::map<std::string, int> comptes;
    return comptes;
}

Sort compter(const char* operation, const std::string& nom, const std::string& detail)
{
    static const std::vector<Panne> pannes = lire_pannes();
    static const long coupure = nombre("COUPURE");
    static long tous = 0;
    if (++tous == coupure)
        std::_Exit(86);
    journaliser(std::string(operation) + " " + nom + (detail.empty() ? "" : " " + detail) + "\n");
    const int rang = ++appels_comptes()[operation];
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

int rang_de(const char* operation)
{
    const auto trouve = appels_comptes().find(operation);
    return trouve == appels_comptes().end() ? 0 : trouve->second;
}

bool tirer_des_zeros()
{
    static long zeros = nombre("HASARD");
    if (zeros <= 0)
        return false;
    --zeros;
    return true;
}
