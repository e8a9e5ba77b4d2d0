// The program-wide state and the closing steps.
#include "pipeline.h"
#include "systeme.h"
#include "tableau.h"

#include <cstdio>

std::FILE* orgBMPfile = nullptr;
std::FILE* blueBMPfile = nullptr;
// Ten characters and the terminating zero fill the array exactly.
const char infilename[11] = "ballon.BMP";
unsigned char fileheader[14] = {};
unsigned char* filecontent = nullptr;
std::int32_t taillefichier = 0;
std::int32_t offset = 0;
int codesortie = 0;

int quitter()
{
    liberer_tableau(filecontent);
    // The pointer is shared program-wide, so it must not outlive its buffer.
    filecontent = nullptr;
    std::fputs("Appuyer sur la toucher ENTREE pour finir!\n", stdout);
    std::fflush(stdout);
    return 0;
}

void attendre_entree()
{
    if (!quelqu_un_peut_repondre())
        return;
    // An int keeps EOF distinct from every byte, so closed input also ends the wait.
    int c;
    do
        c = std::getchar();
    while (c != EOF && c != '\n');
}
