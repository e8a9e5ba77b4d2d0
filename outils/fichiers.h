// Files for the tests, the fuzzer and the benchmark: writing a picture, and a
// folder of one's own to run in.
#ifndef FICHIERS_H
#define FICHIERS_H

#include <cstdlib> // mkdtemp, from POSIX

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

// Writes `octets` as the whole content of `chemin`, and says whether all of
// them went.
inline bool ecrire_octets(const std::filesystem::path& chemin, const std::vector<unsigned char>& octets)
{
    std::ofstream f(chemin, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(octets.data()), static_cast<std::streamsize>(octets.size()));
    return f.good();
}

// A new, empty folder in `parent`, named `prefixe` and six random characters.
inline std::filesystem::path
nouveau_dossier(const std::string& prefixe,
                const std::filesystem::path& parent = std::filesystem::temp_directory_path())
{
    std::string modele = (parent / (prefixe + "XXXXXX")).string();
    if (mkdtemp(modele.data()) == nullptr)
        throw std::runtime_error("cannot make a folder like " + modele);
    return modele;
}

#endif
