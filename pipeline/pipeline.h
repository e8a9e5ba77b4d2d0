// The steps shared by azurpass and ocrepass.
//
// A run reads "ballon.BMP" from the working directory, prints its file-size and
// pixel-data-offset header fields, sets two of the three bytes of every
// three-byte group from the pixel offset to the end of the file to 255, and
// writes the result to the program's own output file (`outfilename`, defined
// for each program by the build, from its line of the table of programs).
//
// Contract and limits:
// - Only header bytes 2..5 (file size) and 10..13 (pixel offset) are read, as
//   little-endian fields; nothing else is validated, but a file that does not
//   start with "BM", or whose length differs from its size field, is named on
//   standard error. One that starts with another picture format's signature
//   (PNG, JPEG, TIFF...), whatever its length, or that does both, not empty,
//   shorter than its size field and without "BM", is another kind of
//   picture renamed (or no picture): the run fails before a buffer of that
//   size is allocated (a
//   FIFO, whose length is known only once read, is read into a buffer that
//   grows with it, so the refusal comes before memory past its bytes is
//   touched). A failed load keeps no buffer. A field above 2^31 - 1 is taken
//   as the signed 32-bit number with the same four bytes.
// - The whole file, up to the header's own size field, is held in one buffer:
//   one read into it, the filter in place, one write out of it. Bytes past the
//   size field are not copied; bytes the file lacks below it come out as zero.
// - A negative size fails the run; a negative offset means there is no pixel
//   area. No byte outside the buffer is ever read or written. The input is
//   read once, front to back, so a FIFO or a terminal is read like a file; a
//   directory under its name cannot be opened, nor a symbolic link that
//   someone else planted in a sticky folder everyone may write in, wherever
//   it lies in a chain of links.
// - The output appears under its name only complete: it is written beside
//   it, into a new file under random letters that only its owner may read,
//   given its final bits, and renamed. A run that fails, at any step, leaves
//   an earlier output as it was, but for a failed sync of the folder after
//   the rename; the input is never written. The output is never more
//   readable than the input: it takes the input's group where it may, and
//   its bits are an earlier output's of the same owner, or a new file's,
//   less the read bits the input denies to whoever falls in each class; on
//   Linux it has the input's access ACL, capped by those bits, or none.
// - The rename itself tells whether something stood under the output's name.
//   If so, the result is synced to disk before the rename and the folder
//   after it, with the interruptions held between the two, so a power cut
//   leaves the earlier output or the new one, whole, and after exit 0 the
//   new one. A first run syncs nothing: a power cut soon after it may leave
//   the output missing or short.
// - Signals, set once for the whole process by the load step, before anything
//   else: SIGPIPE and SIGXFSZ are ignored, so a console that goes away does
//   not stop the save and a file-size limit is a failed write; every other
//   signal that ends a process by default, but for those a fault of the
//   program itself raises (sent by another process, they count) and those
//   that cannot be caught (on Windows
//   Ctrl-C, Ctrl-Break and closing the console), removes the temporary, if
//   there is one, and then ends the process by that same signal, whatever
//   else arrives meanwhile. Those the process was started with ignored stay
//   so.
// - The steps take no arguments and meet only in the variables below, so they
//   must run in the order `main` calls them, once each, on one thread.
// - `codesortie` is 0 only if the output file was written in full; every
//   failure says one line on standard error, which starts with the
//   program's name (`nomprogramme`).
#ifndef PIPELINE_H
#define PIPELINE_H

#include <cstdint>
#include <cstdio>

extern std::FILE* orgBMPfile;         // the input file while the load step has it open
extern std::FILE* blueBMPfile;        // the output file while the save step has it open
extern const char infilename[11];     // "ballon.BMP", looked up in the working directory
extern const char outfilename[];      // the program's output name, from its line of the table
extern const char nomprogramme[];     // the program's name, which starts each line on standard error
extern const char octetsprogramme[];  // the two bytes its filter sets, counted from 1, for its usage ("1 et 2")
extern const char versionprogramme[]; // its version and the commit it is built from
extern unsigned char fileheader[14];  // the first 14 bytes of the input, zero where it is shorter
extern unsigned char* filecontent;    // the whole file as loaded; null until allocated
extern std::int32_t taillefichier;    // the header's file-size field
extern std::int32_t offset;           // the header's pixel-data-offset field
extern int codesortie;                // the exit status: 1 once a step has failed, and then nothing is saved
// Beside these, the system layer keeps what the load step's look at the open
// input found (systeme.h, examiner_l_entree: its size, who may read it, its
// ACL): the load step's checks of its length and the save step's permission
// calls read it back, and nothing else does.

// Composes the little-endian field of `longueur` bytes (at most 4) starting at
// fileheader[debut], returned as a signed 32-bit number.
std::int32_t lire_entete(int debut, int longueur);

// Reads the command line, before the steps: -h or --help prints the usage,
// -V or --version the version, on standard output, and the run stops there
// (false; `codesortie` says whether standard output took it), touching no
// file and waiting for nothing. Any other argument is not read, and a line
// on standard error says so; the run then goes on (true).
bool lire_la_ligne_de_commande(int argc, char** argv);

void mettre_donnees_dans_tableau();
// The filters, one per program of the table of programs (programmes.txt),
// each setting that program's two bytes of every group; the table says
// which filter is whose.
#define FILTRE(nom, premier, second) void nom();
#include "filtres_des_programmes.h"
#undef FILTRE
void enregistrer_image_filtree();
int quitter();

// Waits for a line on standard input, but only when someone can see the
// prompt and answer it: standard input and output both on the terminal, and
// the run in its foreground. A console window opened for the run then stays
// readable, and a redirected or background run ends at once.
void attendre_entree();

#endif
