// For tests that run the steps in process, several times over.
#ifndef REMISE_A_ZERO_H
#define REMISE_A_ZERO_H

#include "pipeline.h"
#include "tableau.h"

#include <algorithm>
#include <iterator>

// Leaves the program-wide state as a fresh process has it.
inline void remettre_a_zero()
{
    liberer_tableau(filecontent);
    filecontent = nullptr;
    orgBMPfile = blueBMPfile = nullptr;
    std::fill(std::begin(fileheader), std::end(fileheader), 0);
    taillefichier = offset = 0;
    codesortie = 0;
}

#endif
