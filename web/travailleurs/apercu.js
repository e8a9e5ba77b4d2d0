// The preview worker (after bmp.js, which the build puts first): the
// picture it is sent (a Blob or bytes) read, cut
// down to the width it is given, and back to the page as a bitmap, without
// a copy. A Blob it could not make a preview of may be one it may not read
// (WebKit, for a page opened from file://): it asks for its bytes.
"use strict";

// A preview of the BMP of `taille` bytes that `lire` reads (its bytes from
// `debut` to `fin`), at most `largeur_max` pixels wide, as an ImageData:
// each of its pixels the mean of the pixels it stands for, read a band of
// rows at a time, so that a picture read from its Blob is never held whole.
// Null for a BMP other than uncompressed 24- or 32-bit, or too short for
// its rows, which the browser's own decoder then reads. Read here, the
// pictures this page makes and gets back are never decoded on the page's
// thread (Firefox decodes a worker's Blob there).
function apercu_bmp(lire, taille, largeur_max) {
  const entete = lire(0, 54);
  const lu = entete.length === 54 ? entete_bmp(entete) : null;
  if (lu === null) return null;
  const vue = new DataView(entete.buffer, entete.byteOffset, entete.length);
  const debut = vue.getUint32(10, true);
  const largeur = lu.largeur;
  const hauteur = Math.abs(lu.hauteur);
  const bits = lu.bits;
  const octets_par_pixel = bits / 8;
  if (lu.taille_entete < 40 || (bits !== 24 && bits !== 32) || lu.compression !== 0) return null;
  if (largeur <= 0 || hauteur === 0) return null;
  const ligne = Math.ceil((largeur * bits) / 32) * 4;
  if (debut + ligne * hauteur > taille) return null;
  const l = Math.min(largeur, largeur_max);
  const h = Math.max(1, Math.round((hauteur * l) / largeur));
  const pixels = new Uint8ClampedArray(l * h * 4);
  const sommes = new Float64Array(l * 3);
  const comptes = new Float64Array(l);
  const colonne = new Uint32Array(largeur);
  for (let x = 0; x < largeur; ++x) colonne[x] = Math.floor((x * l) / largeur);
  const de_bas_en_haut = lu.hauteur > 0;
  let y = 0;
  for (let j = 0; j < h; ++j) {
    sommes.fill(0);
    comptes.fill(0);
    const fin = Math.min(hauteur, Math.max(y + 1, Math.floor(((j + 1) * hauteur) / h)));
    // Rows y to fin - 1 from the top: one stretch of the file.
    const premiere = de_bas_en_haut ? hauteur - fin : y;
    const bande = lire(debut + premiere * ligne, debut + (premiere + fin - y) * ligne);
    for (; y < fin; ++y) {
      let p = ((de_bas_en_haut ? hauteur - 1 - y : y) - premiere) * ligne;
      for (let x = 0; x < largeur; ++x, p += octets_par_pixel) {
        const i = colonne[x];
        sommes[i * 3] += bande[p + 2];
        sommes[i * 3 + 1] += bande[p + 1];
        sommes[i * 3 + 2] += bande[p];
        comptes[i] += 1;
      }
    }
    for (let i = 0; i < l; ++i) {
      const q = (j * l + i) * 4;
      pixels[q] = sommes[i * 3] / comptes[i];
      pixels[q + 1] = sommes[i * 3 + 1] / comptes[i];
      pixels[q + 2] = sommes[i * 3 + 2] / comptes[i];
      pixels[q + 3] = 255;
    }
  }
  return new ImageData(pixels, l, h);
}

// What a preview reads of a Blob at a time: a band of rows is far less, and
// each read costs the browser a round trip.
const FENETRE = 4 * 2 ** 20;

// Reads the Blob `blob` from `debut` to `fin` (the bands of a preview, in
// order, forward or, for a BMP stored bottom up, backward), through a window
// of FENETRE bytes read at once, which the next bands are taken from.
function lecteur_par_fenetres(blob) {
  const lecteur = new FileReaderSync();
  let fenetre = new Uint8Array(0);
  let de = 0;
  return (debut, fin) => {
    if (debut < de || fin > de + fenetre.length) {
      const arriere = debut < de;
      de = arriere ? Math.max(0, fin - FENETRE) : debut;
      fenetre = new Uint8Array(lecteur.readAsArrayBuffer(blob.slice(de, arriere ? fin : Math.max(fin, debut + FENETRE))));
    }
    return fenetre.subarray(debut - de, fin - de);
  };
}

// The preview of `donnee` (a Blob, read here a window at a time, or bytes),
// cut down to `largeur_max` pixels wide, as an ImageBitmap.
async function apercu_de(donnee, largeur_max) {
  const blob = donnee instanceof Blob;
  const octets = blob ? null : new Uint8Array(donnee.buffer, donnee.byteOffset, donnee.byteLength);
  const lire = blob ? lecteur_par_fenetres(donnee) : (debut, fin) => octets.subarray(debut, fin);
  const lue = apercu_bmp(lire, blob ? donnee.size : octets.length, largeur_max);
  if (lue) return createImageBitmap(lue);
  const lu = entete_bmp(lire(0, 54));
  const largeur = lu === null ? 0 : Math.abs(lu.largeur);
  const reduite = largeur > largeur_max ? { resizeWidth: largeur_max, resizeQuality: "medium" } : {};
  return createImageBitmap(blob ? donnee : new Blob([octets]), reduite);
}

self.onmessage = async (message) => {
  const { donnee, largeur_max } = message.data;
  try {
    const image = await apercu_de(donnee, largeur_max);
    self.postMessage({ image }, [image]);
  } catch (erreur) {
    self.postMessage(donnee instanceof Blob ? { blob_illisible: true } : { echec: String(erreur) });
  }
};
