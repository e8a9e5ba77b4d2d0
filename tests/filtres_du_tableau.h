// Every filter the table of programs makes, with the two bytes it is built
// to set: the in-process tests hold each to the model of fixtures.h. Which
// program sets which bytes is checked on the programs themselves, against
// the harness's own expectations (harnais.h).
#ifndef FILTRES_DU_TABLEAU_H
#define FILTRES_DU_TABLEAU_H

#include "pipeline.h"

struct FiltreDuTableau {
    const char* nom;
    void (*filtre)();
    int premier, second;
};

#define FILTRE(nom, premier, second) FiltreDuTableau{#nom, nom, premier, second},
inline const FiltreDuTableau filtres_du_tableau[] = {
#include "filtres_des_programmes.h"
};
#undef FILTRE

#endif
