#include "tableau.h"

#include "pipeline.h"

#include <new>

unsigned char* allouer_tableau(std::size_t taille)
{
    return new (std::nothrow) unsigned char[taille];
}

void liberer_tableau(unsigned char* tableau)
{
    delete[] tableau;
}

std::size_t taille_tableau()
{
    if (filecontent == nullptr || taillefichier <= 0)
        return 0;
    return static_cast<std::size_t>(taillefichier);
}
