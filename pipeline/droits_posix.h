// The output's permission bits on a POSIX system, as a rule of what was seen
// alone: no call to the system, so that a table of cases holds it to every
// case in process, with no other user needed (test_etapes.cpp, DroitsDeLaSortie).
// systeme_posix.cpp looks, calls these, and sets what they say, in their
// order: the input's group, then the ACL, then the mode.
#ifndef DROITS_POSIX_H
#define DROITS_POSIX_H

// Who may read the input, as its examination found it.
struct LecteursDeLEntree {
    bool connus;                // the input, and its ACL if any, could be looked at
    unsigned mode;              // its mode bits (under an ACL, the group bits are its mask)
    bool acl;                   // it has an access ACL
    bool acl_refuse_son_groupe; // that ACL refuses its owning group: that entry, or the mask
    bool acl_refuse_quelqu_un;  // some entry of that ACL refuses reading
};

// The bits the output is to get where all goes as wished: an earlier output's
// own when the running user owns it (`anterieure`, its bits), those of a new
// file (0666 under `masque`) otherwise; and no read bit for group or others
// whom the input's bits do not let read it (none when it could not be looked at).
unsigned bits_voulus(const LecteursDeLEntree& lecteurs, unsigned masque, bool anterieure, unsigned mode_anterieur);

// What the output gets of the `voulus` bits once the attempts are known:
// `meme_groupe`, it has the input's group (a folder's or the runner's
// otherwise, where that could not be given); `acl_gardee`, the file system
// keeps the input's ACL (or there is none to keep).
struct Droits {
    unsigned acl;  // the bits the input's ACL is capped at when it is set
    unsigned mode; // the mode set last
};
Droits droits_donnes(unsigned voulus, const LecteursDeLEntree& lecteurs, bool meme_groupe, bool acl_gardee);

#endif
