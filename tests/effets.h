// The effects a fault injected into a call can have, by the names PANNE
// gives them, and the errno each leaves: the fault injector applies them and
// the tests foresee the message each gives.
#ifndef EFFETS_H
#define EFFETS_H

#include <cerrno>
#include <string>

// The errno of `effet`, or 0 for a name that is none of them ("court", a
// write cut short, sets none).
inline int errno_de(const std::string& effet)
{
    static const struct {
        const char* nom;
        int numero;
    } effets[] = {{"EIO", EIO},       {"ENOSPC", ENOSPC},   {"EINVAL", EINVAL},
                  {"EACCES", EACCES}, {"ENOTSUP", ENOTSUP}, {"EPERM", EPERM}};
    for (const auto& e : effets)
        if (effet == e.nom)
            return e.numero;
    return 0;
}

#endif
