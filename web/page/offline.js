// Keeps the page for offline use: registers the service worker that lives
// next to index.html (offline-worker.js), once the page has what it needs
// to play, so that keeping a copy does not compete with the first load.
// A browser without service workers (or a page not served over https or
// from this machine) plays as before, only not offline.
//
// Says on the console which build is kept, as the worker tells it:
// "nukechase-offline {"kept": BUILD, "files": N}", once it is in and again
// when a new build has taken over.
export function keepForOffline() {
  const workers = navigator.serviceWorker;
  if (!workers || !window.isSecureContext)
    return;
  workers.addEventListener('message', (e) => {
    if (e.data && e.data.kept)
      console.info('nukechase-offline ' + JSON.stringify(e.data));
  });
  workers.register(new URL('offline-worker.js', import.meta.url).href, { updateViaCache: 'none' })
    .then(() => workers.ready)
    .then((registration) => registration.active.postMessage('kept?'))
    .catch((e) => console.warn(`nukechase: not kept for offline use: ${e.message}`));
}
