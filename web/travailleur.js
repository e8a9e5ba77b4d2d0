// Runs one program, in a worker of its own, on the picture it is sent (a
// Blob): ballon.BMP in the module's own file system, main() once, as the
// console program runs, then back to the page its console lines in order,
// its exit status and its output file as a Blob, if it wrote one (made here,
// so that the page's own thread copies nothing). The module's script comes
// first in the same Blob, and defines creerProgramme. The module is made as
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
    self.postMessage(await executer(message.data));
  } catch (erreur) {
    self.postMessage({ erreur: String(erreur?.message ?? erreur) });
  }
};

async function executer({ ballon, sortie }) {
  const programme = await pret;
  // The picture's bytes become the file itself (canOwn): no copy of them.
  const octets = new Uint8Array(new FileReaderSync().readAsArrayBuffer(ballon));
  programme.FS.writeFile("ballon.BMP", octets, { canOwn: true });
  const statut = programme.callMain([]);
  // The output's bytes as the file system holds them, without a copy.
  let resultat = null;
  if (programme.FS.analyzePath(sortie).exists) {
    const noeud = programme.FS.lookupPath(sortie).node;
    const contenu = noeud.contents ? noeud.contents.subarray(0, noeud.usedBytes) : new Uint8Array(0);
    resultat = new Blob([contenu], { type: "image/bmp" });
    // The browser builds a Blob's store after its constructor returns, and
    // the page ends this worker as soon as the results come: a Blob still
    // being built then would be lost (it reads as NotReadableError). A read
    // of its last byte waits until it is whole.
    await resultat.slice(-1).arrayBuffer();
  }
  // When the work ended, on a clock the page shares: the test of the page's
  // answers compares it with when the page answered a click.
  const fin = performance.timeOrigin + performance.now();
  return { lignes, statut, resultat, fin };
}
