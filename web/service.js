// The page's service worker, where the page is served (over HTTP or HTTPS;
// opened from disk, it has none): the page's own files kept as it is
// installed, and given from there, so that the page opens and works with no
// network after its first visit. The build writes, above this file, FICHIERS
// (the page's files) and VERSION (a digest of them): a new build's worker
// keeps them under a name of its own, and drops the earlier builds' once it
// takes over. No other request is made: the page's policy allows none.
"use strict";

const NOM_DU_CACHE = `${self.registration.scope} ${VERSION}`;

self.addEventListener("install", (evenement) => {
  evenement.waitUntil(
    caches
      .open(NOM_DU_CACHE)
      .then((cache) => cache.addAll(FICHIERS))
      .then(() => self.skipWaiting()),
  );
});

// The earlier builds' files, of this page's folder only, go.
self.addEventListener("activate", (evenement) => {
  evenement.waitUntil(
    caches
      .keys()
      .then((noms) =>
        Promise.all(
          noms.filter((nom) => nom.startsWith(`${self.registration.scope} `) && nom !== NOM_DU_CACHE).map((nom) => caches.delete(nom)),
        ),
      )
      .then(() => self.clients.claim()),
  );
});

// The page's files from the cache; anything else (none is asked for) as
// the network gives it.
self.addEventListener("fetch", (evenement) => {
  if (evenement.request.method !== "GET") return;
  evenement.respondWith(
    caches.open(NOM_DU_CACHE).then((cache) => cache.match(evenement.request, { ignoreSearch: true })).then((trouve) => trouve ?? fetch(evenement.request)),
  );
});
