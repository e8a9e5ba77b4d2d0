// What the steps need from the operating system beyond standard C++: the
// run's signal settings, creating a temporary file that must not exist yet
// and that an interruption removes, putting a file and a folder on disk,
// replacing a file by another in one step, and knowing whether someone sits
// at the console. POSIX and Windows. For the steps alone.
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

// The process-wide signal settings of a run, made once before anything else
// happens. A console that goes away (SIGPIPE) and a file-size limit (SIGXFSZ)
// make the writes fail instead of ending the run. An interruption (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT; on Windows Ctrl-C, Ctrl-Break and closing the
// console) removes the temporary from creer_exclusif, if there is one, and
// then ends the run as it would have without this program's help, so the
// caller sees the usual status. A signal the run was started with ignored
// (`nohup`, a background job of a script) stays ignored.
void regler_signaux();

// The permission bits a new file gets here (0666 under the umask).
unsigned permissions_d_un_nouveau_fichier();

// Whether an entry stands under `nom`, a link or a directory included, or
// may stand there (it cannot be told). When it is a regular file, its
// permission bits go into `permissions`, which is left alone otherwise.
bool entree_existe(const char* nom, unsigned* permissions);

// Creates `nom`, which must not exist yet (EEXIST when anything stands
// there, a link included), readable and writable by its owner alone, gives it
// the permission bits `permissions`, and opens it for writing as raw bytes. From the moment it exists until
// remplacer_par or supprimer_temporaire, an interruption removes it.
// Returns the stream, or null with errno holding the cause.
std::FILE* creer_exclusif(const char* nom, unsigned permissions);

// Puts on disk what has been written to `flux`: its buffer, then the file's
// data. Returns 0, or the cause of the failure.
int synchroniser(std::FILE* flux);

// Puts the file `temporaire` under the name `nom` in one step, replacing
// whatever entry stood there (a link is replaced, not followed); with
// `durable`, on Windows the move itself is on disk when this returns (POSIX:
// see synchroniser_dossier). Returns 0, or the cause of the failure.
int remplacer_par(const char* temporaire, const char* nom, bool durable);

// Removes the temporary `nom`. Returns 0, or the cause of the failure.
int supprimer_temporaire(const char* nom);

// Puts on disk the working folder's entries, after a rename in it. A file
// system that cannot do this (EINVAL, ENOTSUP) counts as done, as Windows
// does, whose move was made durable itself. Returns 0, or the cause.
int synchroniser_dossier();

// The size of the regular file `nom`, or -1 when it cannot be told.
long long taille_sur_disque(const char* nom);

// Puts into `trouve` (of `taille` bytes) the name of an entry of the working
// folder that differs from `nom` only in case, and says whether there is one.
// Always false where names do not depend on case.
bool meme_nom_autre_casse(const char* nom, char* trouve, std::size_t taille);

// A number that tells this process from others running in the same folder.
long numero_du_processus();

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
