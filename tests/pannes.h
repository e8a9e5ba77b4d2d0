// What the fault injector's two halves share: the bookkeeping, on every
// system (pannes.cpp), under the calls each system's half puts in the table
// of calls (pannes_posix.cpp, pannes_windows.cpp). Each half names at its top
// the operation each of its calls counts as.
//
//   PANNE=operation:n:effet[,...]  the n-th call (from 1) of an operation, among
//                          ouvrir creer lire positionner ecrire vider
//                          synchroniser permissions groupe garder fermer placer
//                          renommer supprimer examiner tirer acl, fails with EIO, ENOSPC,
//                          EINVAL, EACCES, ENOTSUP or EPERM, or, for lire, moves
//                          half the bytes asked (effet "court"), which stdio must
//                          carry on from; a close made to fail still releases
//                          what it closes, as Linux does
//   JOURNAL=file           each call appended as a line "operation name [detail]",
//                          the detail being the bytes asked of a read or a
//                          write, the new name of a rename, or the permission
//                          bits of a creation or a change of them, in octal
//   COUPURE=k              the process ends (exit status 86) just before its
//                          k-th call, as when the power fails there
//   HASARD=n               the first n draws of random bytes give zeros
//
// Without any of them the program runs exactly as its normal build.
#ifndef PANNES_H
#define PANNES_H

#include <string>

// What a counted call must do.
enum class Sort { normal, echec, court };

// Counts one call of `operation` on `nom`, writes it to the journal, and says
// what must happen to it. On a failure errno holds the cause.
Sort compter(const char* operation, const std::string& nom, const std::string& detail = "");

// How many calls of `operation` have been counted so far.
int rang_de(const char* operation);

// Whether this draw of random bytes is one of HASARD's, which give zeros.
bool tirer_des_zeros();

#endif
