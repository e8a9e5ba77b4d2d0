// The output's permission bits on a POSIX system (droits_posix.h).
#include "droits_posix.h"

#include <sys/stat.h>

constexpr unsigned lecture_groupe = S_IRGRP;
constexpr unsigned lecture_autres = S_IROTH;

unsigned bits_voulus(const LecteursDeLEntree& lecteurs, unsigned masque, bool anterieure, unsigned mode_anterieur)
{
    // Only an earlier output of one's own lends its bits: a file someone else
    // left there says nothing of who may read this picture.
    const unsigned bits = anterieure ? mode_anterieur & 0777U : 0666U & ~masque;
    const unsigned qui_lit = lecteurs.connus ? lecteurs.mode : 0U;
    return bits & ~((lecture_groupe | lecture_autres) & ~qui_lit);
}

// Whether the input's own group may read it: its group bits, and where it
// has an ACL, that group's entry and the mask.
static bool son_groupe_peut_lire(const LecteursDeLEntree& lecteurs)
{
    return lecteurs.connus && (lecteurs.mode & lecture_groupe) != 0 && !lecteurs.acl_refuse_son_groupe;
}

Droits droits_donnes(unsigned voulus, const LecteursDeLEntree& lecteurs, bool meme_groupe, bool acl_gardee)
{
    unsigned bits = voulus;
    // Under another group, the input's group falls among the others: they
    // read only if it may; and that other group reads only if everyone may.
    if (!meme_groupe) {
        if (!son_groupe_peut_lire(lecteurs))
            bits &= ~lecture_autres;
        if ((bits & lecture_autres) == 0)
            bits &= ~lecture_groupe;
    }
    const unsigned acl = bits;
    // The input's ACL may refuse its owning group what its mode bits (then
    // its mask) grant, and refuse named users and groups what it grants
    // everyone else: where it cannot be kept, the group gets no read bit,
    // and the others one only if every entry lets read.
    if (lecteurs.acl && !acl_gardee) {
        bits &= ~lecture_groupe;
        if (lecteurs.acl_refuse_quelqu_un)
            bits &= ~lecture_autres;
    }
    return {acl, bits};
}
