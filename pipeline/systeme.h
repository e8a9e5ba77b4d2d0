// What the steps need from the operating system beyond standard C++: the
// run's signal settings, what the open input is, the output's permission
// bits, putting a folder on disk, and knowing whether someone sits at the
// console. What the temporary's transitions (temporaire.h) need of it is in
// systeme_interne.h.
//
// One file per system that ships implements it: systeme_linux.cpp,
// systeme_page.cpp (Emscripten), each under what the two POSIX ones share
// (systeme_posix.cpp), and systeme_windows.cpp; systeme_commun.cpp holds
// what all do alike. For the steps alone.
//
// Every call that can fail is preceded by `errno = 0` and its failure read
// through cause(), so a library that leaves errno unset still gets the
// failure reported rather than a stale cause from an earlier call.
#ifndef SYSTEME_H
#define SYSTEME_H

#include <cstddef>
#include <cstdio>

// The cause of the failure just seen: errno, or EIO when the call set none.
int cause();

// The words for the cause `erreur`: the C library's, or, for a cause that
// Windows gave and the C library has no errno for, its number and the
// system's own words ("erreur Windows 1234 : ...").
const char* texte_de_la_cause(int erreur);

// The process-wide signal settings of a run, made once before anything else
// happens. A console that goes away (SIGPIPE) and a file-size limit (SIGXFSZ)
// make the writes fail instead of ending the run. Every other signal that
// ends a process by default, but for those a fault of the program itself
// raises (SIGSEGV, SIGABRT... from the kernel or the program: sent by
// another process they are interruptions too) and those that cannot be
// caught (on Windows
// Ctrl-C, Ctrl-Break and closing the console), removes the temporary, if
// there is one, and then ends the run by the signal that started the
// clean-up, as it would have without this program's help, so the caller
// sees the usual status. A signal the run was started with ignored (`nohup`,
// a background job of a script) stays ignored.
void regler_signaux();

// Holds those interruptions back until relacher_les_interruptions: one that
// comes meanwhile takes effect then. Nested holds end with the outermost.
void retenir_les_interruptions();
void relacher_les_interruptions();

// Opens the input `nom` for reading as raw bytes, following each symbolic
// link its name leads through only where a careful user would follow it:
// not one owned by someone other than the running user, root and the
// folder's owner, in a folder that someone other than the running user and
// root may write in (sticky or not), whatever the system is set to;
// `plante` then says so, and the open fails with EACCES. Returns the stream, or null with errno holding the cause.
std::FILE* ouvrir_l_entree(const char* nom, bool& plante);

// Looks at the input just opened as `flux` and notes, for taille_de_l_entree,
// permissions_de_la_sortie and donner_permissions, its size and who may read
// it: its mode bits and its access ACL, if it has one. Returns EISDIR
// for a directory, 0 otherwise (an input it cannot look at lends no reader).
int examiner_l_entree(std::FILE* flux);

// The size of the input as examined, or -1 when it is not a regular file or
// could not be looked at.
long long taille_de_l_entree();

// The permission bits the output `nom` is to get: an earlier output's own
// when the running user owns it, those of a new file (0666 under the umask)
// otherwise; and no read bit for group or others whom the input's bits do
// not let read it (none when the input, or its ACL, could not be looked
// at). Always 0 where there are no such bits.
unsigned permissions_de_la_sortie(const char* nom);

// Puts on disk the working folder's entries, after a rename in it. A file
// system that cannot do this (EINVAL, ENOTSUP) counts as done, as Windows,
// which has no such call. Returns 0; EACCES when the
// folder may not be opened to sync it; or the cause of a failed sync.
int synchroniser_dossier();

// Puts into `trouve` (of `taille` bytes) the name of an entry of the working
// folder that differs from `nom` only in case, and says whether there is one.
// Always false where names do not depend on case.
bool meme_nom_autre_casse(const char* nom, char* trouve, std::size_t taille);

// Whether standard output and standard error are the same terminal (on
// Windows: both are the console), where a line on the one shows up right
// after the text of the other.
bool sortie_et_erreurs_sur_le_meme_terminal();

// Whether someone can see a prompt on standard output and answer it on
// standard input: both are the console (an interactive terminal), and, where
// there is job control, this process is in the terminal's foreground, so
// that reading it neither hangs a redirected run nor stops a background job.
bool quelqu_un_peut_repondre();

#endif
