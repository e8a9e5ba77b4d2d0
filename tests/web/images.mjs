// The pictures the page's test and benchmark give it: BMPs from the
// project's drawer, PNGs and BMPs made byte by byte.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";

import { dossier, options } from "./commun.mjs";

export function dessin(...taille) {
  const fichier = path.join(dossier, `dessin-${taille.join("x") || "demo"}.BMP`);
  const r = spawnSync(options.dessinateur, [fichier, ...taille.map(String)], { stdio: "inherit" });
  if (r.status !== 0) throw new Error(`the drawer failed on ${taille}`);
  return fs.readFileSync(fichier);
}

export function champ(octets, position) {
  return octets.readUInt32LE(position);
}

// A PNG chunk: its length, its type and data, and their CRC.
function morceau(type, donnees) {
  const longueur = Buffer.alloc(4);
  longueur.writeUInt32BE(donnees.length);
  const corps = Buffer.concat([Buffer.from(type), donnees]);
  const somme = Buffer.alloc(4);
  somme.writeUInt32BE(zlib.crc32(corps));
  return Buffer.concat([longueur, corps, somme]);
}

// A PNG file of `largeur` x `hauteur` pixels of `bits` a channel and colour
// type `couleur`, its rows (each after its filter byte) `lignes`.
function fichier_png(largeur, hauteur, bits, couleur, lignes) {
  const entete = Buffer.alloc(13);
  entete.writeUInt32BE(largeur, 0);
  entete.writeUInt32BE(hauteur, 4);
  entete[8] = bits;
  entete[9] = couleur;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    morceau("IHDR", entete),
    morceau("IDAT", zlib.deflateSync(lignes)),
    morceau("IEND", Buffer.alloc(0)),
  ]);
}

// A PNG of `largeur` x `hauteur` pixels, RGBA: a gradient, and a transparent
// square in the top left corner.
export function png(largeur, hauteur) {
  const lignes = Buffer.alloc((largeur * 4 + 1) * hauteur);
  for (let y = 0; y < hauteur; ++y) {
    const debut = y * (largeur * 4 + 1);
    for (let x = 0; x < largeur; ++x) {
      const p = debut + 1 + x * 4;
      lignes[p] = (x * 255) / largeur;
      lignes[p + 1] = (y * 255) / hauteur;
      lignes[p + 2] = 128;
      lignes[p + 3] = x < 16 && y < 16 ? 0 : 255;
    }
  }
  return fichier_png(largeur, hauteur, 8, 6, lignes); // 8 bits a channel, RGBA
}

// A BMP of `largeur` x `hauteur` pixels of `bits` bits, its header of 40
// bytes filled in, its pixels, of `octets` bytes from `debut`, all zeros.
function bmp_vide(debut, largeur, hauteur, bits, octets) {
  const bmp = Buffer.alloc(debut + octets);
  bmp.write("BM", 0, "latin1");
  bmp.writeUInt32LE(bmp.length, 2);
  bmp.writeUInt32LE(debut, 10);
  bmp.writeUInt32LE(40, 14);
  bmp.writeInt32LE(largeur, 18);
  bmp.writeInt32LE(hauteur, 22);
  bmp.writeUInt16LE(1, 26);
  bmp.writeUInt16LE(bits, 28);
  bmp.writeUInt32LE(octets, 34);
  bmp.writeInt32LE(2835, 38); // 72 dots an inch
  bmp.writeInt32LE(2835, 42);
  return bmp;
}

// An opaque, asymmetric picture of `largeur` x `hauteur` pixels: a red column
// on the left, a green band across, blue elsewhere, as RGB; `en_png` gives
// it as a PNG, otherwise as the 24-bit BMP the page must make of it (rows
// bottom up, bytes blue, green, red; `largeur` a multiple of 4, so no column
// is cut and no row padded).
export function motif(largeur, hauteur, en_png) {
  const couleur = (x, y) => (x < 3 ? [255, 0, 0] : y >= hauteur / 3 && y < hauteur / 2 ? [0, 255, 0] : [0, 0, 255]);
  if (en_png) {
    const lignes = Buffer.alloc((largeur * 3 + 1) * hauteur);
    for (let y = 0; y < hauteur; ++y)
      for (let x = 0; x < largeur; ++x) Buffer.from(couleur(x, y)).copy(lignes, y * (largeur * 3 + 1) + 1 + x * 3);
    return fichier_png(largeur, hauteur, 8, 2, lignes); // 8 bits a channel, RGB
  }
  const bmp = bmp_vide(54, largeur, hauteur, 24, largeur * 3 * hauteur);
  for (let y = 0; y < hauteur; ++y)
    for (let x = 0; x < largeur; ++x) {
      const [r, v, b] = couleur(x, y);
      Buffer.from([b, v, r]).copy(bmp, 54 + (hauteur - 1 - y) * largeur * 3 + x * 3);
    }
  return bmp;
}

// An 8-bit BMP of `largeur` x `hauteur` pixels, every one the palette's only
// colour `couleur` (red, green, blue).
export function bmp_a_palette(largeur, hauteur, [r, v, b]) {
  const ligne = Math.ceil(largeur / 4) * 4;
  const bmp = bmp_vide(54 + 4, largeur, hauteur, 8, ligne * hauteur);
  bmp.writeUInt32LE(1, 46); // one colour in the palette
  Buffer.from([b, v, r, 0]).copy(bmp, 54);
  return bmp;
}

// A one-colour PNG of `largeur` x `hauteur` pixels, one bit a pixel, black
// or white: a small file for a huge picture.
export function png_uni(largeur, hauteur, blanc = false) {
  const ligne = Math.ceil(largeur / 8) + 1;
  const lignes = Buffer.alloc(ligne * hauteur, blanc ? 0xff : 0);
  for (let y = 0; y < hauteur; ++y) lignes[y * ligne] = 0; // each row's filter: none
  return fichier_png(largeur, hauteur, 1, 0, lignes); // 1 bit a pixel, grey
}
