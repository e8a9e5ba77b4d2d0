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
    const octets = message.data.octets ?? lire(message.data.ballon);
    if (octets === null) {
      // The page reads it and sends its bytes instead.
      self.postMessage({ blob_illisible: true });
      return;
    }
    const execution = await executer(octets, message.data.sortie);
    self.postMessage(execution, execution.resultat ? [execution.resultat.buffer] : []);
  } catch (erreur) {
    self.postMessage({ erreur: String(erreur?.message ?? erreur) });
  }
};

// The picture's bytes, read from its Blob here; null where a worker may not
// read a Blob of the page's (WebKit, for a page opened from file://).
function lire(ballon) {
  try {
    return new Uint8Array(new FileReaderSync().readAsArrayBuffer(ballon));
  } catch {
    return null;
  }
}

async function executer(octets, sortie) {
  const programme = await pret;
  // The picture's bytes become the file itself (canOwn): no copy of them.
  programme.FS.writeFile("ballon.BMP", octets, { canOwn: true });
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
