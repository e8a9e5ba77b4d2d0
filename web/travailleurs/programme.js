// Runs one program, in a worker of its own, on the picture it is sent (a
// Blob, or its bytes where the worker may not read the Blob): ballon.BMP in
// the module's own file system, main() once, as the console program runs,
// then back to the page its console lines in order, its exit status and its
// output file's bytes, if it wrote one. The module's script comes first in
// the same Blob, and defines creerProgramme. The module is made as
// soon as the worker starts, so that it is ready when a picture comes.
"use strict";

const lignes = [];
const pret = creerProgramme({
  print: (texte) => lignes.push({ flux: "sortie", texte }),
  printErr: (texte) => lignes.push({ flux: "erreurs", texte }),
});

// Anything that fails here (the picture unreadable, say) goes back to the
// page as a message, for the console to show, rather than as an error of
// the worker's own.
self.onmessage = async (message) => {
  try {
    const octets = message.data.octets ? [message.data.octets] : await lire(message.data.ballon);
    if (octets === null) {
      // The page reads it and sends its bytes instead.
      self.postMessage({ blob_illisible: true });
      return;
    }
    const execution = await executer(octets, message.data.sortie);
    self.postMessage(execution, execution.resultat ? [execution.resultat.buffer] : []);
  } catch (erreur) {
    self.postMessage({ echec: String(erreur?.message ?? erreur) });
  }
};

// The picture's bytes, read from its Blob here in four parts at once (the
// browser reads them in parallel: 64 MiB in about half the time of one
// read); null where a worker may not read a Blob of the page's (WebKit, for
// a page opened from file://).
async function lire(ballon) {
  const pas = Math.max(1, Math.ceil(ballon.size / 4));
  const debuts = [];
  for (let debut = 0; debut < ballon.size; debut += pas) debuts.push(debut);
  try {
    return await Promise.all(debuts.map(async (debut) => new Uint8Array(await ballon.slice(debut, debut + pas).arrayBuffer())));
  } catch {
    return null;
  }
}

// ballon.BMP in the module's file system, made of the parts `parties` (one,
// or none, as well as several), read in place by the file's own read, so
// that they are never put together in one more copy.
function poser_l_entree(FS, parties) {
  FS.writeFile("ballon.BMP", new Uint8Array(0));
  const noeud = FS.lookupPath("ballon.BMP").node;
  noeud.usedBytes = parties.reduce((somme, partie) => somme + partie.length, 0);
  noeud.stream_ops = {
    ...noeud.stream_ops,
    read(flux, memoire, position_en_memoire, longueur, position) {
      const cible = new Uint8Array(memoire.buffer, memoire.byteOffset + position_en_memoire, longueur);
      let lus = 0;
      let debut = 0;
      for (const partie of parties) {
        const de = Math.max(0, position + lus - debut);
        if (lus < longueur && de < partie.length) {
          const morceau = partie.subarray(de, de + longueur - lus);
          cible.set(morceau, lus);
          lus += morceau.length;
        }
        debut += partie.length;
      }
      return lus;
    },
  };
}

async function executer(parties, sortie) {
  const programme = await pret;
  poser_l_entree(programme.FS, parties);
  const statut = programme.callMain([]);
  // The output's bytes as the file system holds them, sent without a copy.
  // The page makes the Blob of them: the bytes it receives count toward its
  // garbage collector's work, which then also frees the Blobs of earlier
  // runs. Blobs made here would reach the page alone and pile up there
  // uncollected, and the browser caps the memory of all Blobs together (a
  // few hundred MiB in a private window): a few large pictures in a row
  // would fail.
  let resultat = null;
  if (programme.FS.analyzePath(sortie).exists) {
    const noeud = programme.FS.lookupPath(sortie).node;
    // The file system holds them as signed bytes: the page gets them unsigned.
    resultat = noeud.contents ? new Uint8Array(noeud.contents.buffer, noeud.contents.byteOffset, noeud.usedBytes) : new Uint8Array(0);
  }
  // When the work ended, on a clock the page shares: the test of the page's
  // answers compares it with when the page answered a click.
  const fin = performance.timeOrigin + performance.now();
  return { lignes, statut, resultat, fin };
}
