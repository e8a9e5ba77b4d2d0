// The temporary the save step writes the result into, beside the output,
// before it gives it the output's name: one object, `le_temporaire`, in one
// of these states (what its fields and the file are; the save step calls
// the transitions in this order, so no field records which), each function
// below one transition.
//
//   absent      --creer_le_temporaire------------> ouvert
//   ouvert      --ecrire_et_fermer_le_temporaire--> ecrit
//   ecrit       --placer_le_temporaire------------> place        (nothing stood under the output's name)
//   ecrit       --synchroniser_le_temporaire------> synchronise  (something did)
//   synchronise --remplacer_par_le_temporaire-----> remplace
//   ouvert, ecrit, synchronise --abandonner_le_temporaire--> abandonne
//
//   absent     no file, no name (also after place, remplace or abandonne:
//              a next save starts again from here)
//   ouvert     a new file under the output's name, a dot, 8 random letters
//              and ".tmp", for its owner alone; its stream is blueBMPfile
//   ecrit        the whole buffer written, its final bits given, closed; a
//                descriptor kept on it for a later sync
//   place        under the output's name
//   synchronise  its data on disk, the descriptor closed
//   remplace     under the output's name, over what stood there
//   abandonne    removed after a failure, or left where that failed
//
// A transition that fails leaves the state as it was, but for a creation
// (nothing was made: absent), a write (closed all the same, no descriptor
// kept: ecrit) and a sync (the descriptor closed all the same: synchronise);
// the save step then abandons it.
//
// From ouvert until place, remplace or abandonne an interruption removes the
// file: the handler reads only `le_temporaire.vue`, which changes only while
// the interruptions are held, so it never reads a name being written nor
// removes what was not created.
#ifndef TEMPORAIRE_H
#define TEMPORAIRE_H

#include <atomic>
#include <cstdio>

// What the interruption's handler reads: async-signal-safe, a name written
// before the file is created and a lock-free flag set once it exists.
struct VueDuTemporaire {
    // cppcheck-suppress unusedStructMember ; read as le_temporaire.vue.nom, which it does not follow
    char nom[64];
    std::atomic<bool> present;
};

struct Temporaire {
    VueDuTemporaire vue; // its name, and whether the file is there to remove
    std::FILE*& flux;    // its stream while it is open: the program-wide blueBMPfile
    int garde;           // the descriptor kept on it for a later sync, or -1
};

extern Temporaire le_temporaire;

// absent -> ouvert: draws a name no file has (again if one has it), creates
// the file and opens it for writing. Returns 0, or the cause of the failure.
int creer_le_temporaire();

// ouvert -> ecrit: writes the `taille` bytes of `octets`, gives the file the
// input's group where it may, its ACL and the bits `permissions`
// (donner_permissions), keeps a descriptor for a later sync and closes the
// stream. Returns 0, or the cause of the failure.
int ecrire_et_fermer_le_temporaire(const unsigned char* octets, std::size_t taille, unsigned permissions);

// ecrit -> place: gives it the name `nom` only if nothing stands there, and
// closes the kept descriptor. Returns 0 once done; EEXIST when something
// stands there, or when the file system cannot tell (it stays ecrit, the
// descriptor kept, to be replaced durably); otherwise the cause.
int placer_le_temporaire(const char* nom);

// ecrit -> synchronise: puts its data on disk through the kept descriptor,
// and closes it. Returns 0, or the cause of the failure.
int synchroniser_le_temporaire();

// synchronise -> remplace: gives it the name `nom` in one step, over whatever
// entry stood there (a link is replaced, not followed). Returns 0, or the
// cause of the failure.
int remplacer_par_le_temporaire(const char* nom);

// ouvert, ecrit or synchronise -> abandonne: removes it (a kept descriptor
// closed first); gone already (its folder removed, say) counts as done.
// Returns 0, or the cause of the failure.
int abandonner_le_temporaire();

#endif
