// The conversion worker: the picture it is sent (a Blob, its bytes, or a
// picture the page decoded) made a 24-bit BMP by bmp_de, on an
// OffscreenCanvas, and back to the page the BMP's bytes, without a copy. The
// build puts bmp.js before this file in the worker's script.
"use strict";

// The bytes a worker of the page's works on: those it was sent, or those
// of the Blob it was sent; null when it may not read the page's Blob
// (WebKit, for a page opened from file://), which the page then reads for it.
async function octets_de(donnee) {
  if (!(donnee instanceof Blob)) return new Uint8Array(donnee.buffer, donnee.byteOffset, donnee.byteLength);
  try {
    return new Uint8Array(await donnee.arrayBuffer());
  } catch {
    return null;
  }
}

// The picture `octets` decoded, as an ImageBitmap. A PNG, GIF or WebP goes
// through the engine's ImageDecoder where it has one: Firefox decodes a
// Blob given to a worker's createImageBitmap on the page's thread, holding
// it, and its ImageDecoder does not. Any other picture, and a JPEG, which
// createImageBitmap turns as its EXIF says, goes to createImageBitmap.
async function image_de(octets) {
  const debut = String.fromCharCode(...octets.subarray(0, 12));
  const genre = debut.startsWith("\x89PNG")
    ? "image/png"
    : debut.startsWith("GIF8")
      ? "image/gif"
      : debut.startsWith("RIFF") && debut.endsWith("WEBP")
        ? "image/webp"
        : null;
  if (genre !== null && typeof ImageDecoder !== "undefined" && (await ImageDecoder.isTypeSupported(genre))) {
    const decodeur = new ImageDecoder({ data: octets, type: genre });
    try {
      const { image } = await decodeur.decode();
      try {
        return await createImageBitmap(image);
      } finally {
        image.close();
      }
    } catch {
      // createImageBitmap may read what this decoder does not
    } finally {
      decodeur.close();
    }
  }
  return createImageBitmap(new Blob([octets]));
}

self.onmessage = async (message) => {
  const decodee = message.data instanceof ImageBitmap;
  const octets = decodee ? null : await octets_de(message.data);
  if (!decodee && octets === null) {
    self.postMessage({ blob_illisible: true });
    return;
  }
  let image;
  try {
    image = decodee ? message.data : await image_de(octets);
  } catch (erreur) {
    self.postMessage({ echec: String(erreur) });
    return;
  }
  let bmp;
  try {
    bmp = bmp_de(image, (largeur, hauteur) => new OffscreenCanvas(largeur, hauteur));
  } catch {
    bmp = null;
  }
  image.close();
  self.postMessage({ bmp }, bmp ? [bmp.octets.buffer] : []);
};
