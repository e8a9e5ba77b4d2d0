/* The least a program doing the programs' job costs: the whole file into one
 * fresh buffer advised for huge pages, the two bytes of every group of three
 * set from the pixel offset, a new temporary written, given its bits and
 * renamed. Nothing checked beyond what it needs to stop: only for timing.
 *
 *   programme_c OUTPUT FIRST SECOND
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const size_t premier = (size_t)atoi(argv[2]), second = (size_t)atoi(argv[3]);
    const int entree = open("ballon.BMP", O_RDONLY);
    struct stat etat;
    if (entree < 0 || fstat(entree, &etat) != 0)
        return 1;
    const size_t taille = (size_t)etat.st_size;
    unsigned char* octets =
        mmap(NULL, taille, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (octets == MAP_FAILED || taille < 14)
        return 1;
    madvise(octets, taille, MADV_HUGEPAGE);
    for (size_t lus = 0; lus < taille;) {
        const ssize_t n = read(entree, octets + lus, taille - lus);
        if (n <= 0)
            return 1;
        lus += (size_t)n;
    }
    close(entree);
    const size_t debut = octets[10] | octets[11] << 8 | octets[12] << 16 | (size_t)octets[13] << 24;
    for (size_t i = debut; i < taille; i += 3) {
        if (i + premier < taille)
            octets[i + premier] = 255;
        if (i + second < taille)
            octets[i + second] = 255;
    }
    char temporaire[4096];
    snprintf(temporaire, sizeof temporaire, "%s.tmp", argv[1]);
    const int sortie = open(temporaire, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (sortie < 0)
        return 1;
    for (size_t ecrits = 0; ecrits < taille;) {
        const ssize_t n = write(sortie, octets + ecrits, taille - ecrits);
        if (n <= 0)
            return 1;
        ecrits += (size_t)n;
    }
    if (fchmod(sortie, 0644) != 0 || close(sortie) != 0)
        return 1;
    return rename(temporaire, argv[1]) == 0 ? 0 : 1;
}
