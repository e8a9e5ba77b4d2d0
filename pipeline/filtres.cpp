// The two filters: each sets two of the three bytes of every group of the
// pixel area to 255, in place.
#include "pipeline.h"
#include "tableau.h"

#include <cstddef>

// Sets the bytes `premier` and `premier + 1` of every group of three that
// starts at `offset`, up to the end of the buffer. The last group may be cut
// short by the end; its named bytes past the end are not written.
static void filtrer(std::size_t premier)
{
    if (offset < 0) // only a header field above 2^31 - 1 reads as negative
        return;
    const std::size_t fin = taille_tableau();
    for (std::size_t i = static_cast<std::size_t>(offset) + premier; i < fin; i += 3) {
        filecontent[i] = 255;
        if (i + 1 < fin)
            filecontent[i + 1] = 255;
    }
}

void filtrer_bleu()
{
    filtrer(0);
}

void filtrer_jaune()
{
    filtrer(1);
}
