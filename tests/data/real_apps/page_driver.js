// Lets a test drive this page through the window title, which X exposes as _NET_WM_NAME.
//
// Typing digits and Return scrolls to that position (device pixels from the top). After every
// change (load, resize, scroll) and two animation frames, so that the new position is painted,
// the title becomes
//   page seq=N y=Y height=H viewport=V top=T left=L right=R dpr=D
// seq counts the changes; y is the scroll position read back from the page; height the document
// height; viewport the window's inner height; top the bottom edge of the fixed header band
// (elements with class "static-top", plus their data-shade rows of shadow); left the right edge of
// a fixed side rail (class "static-left"); right the right edge of the page (where a scrollbar
// starts). Everything in device pixels.
(function () {
  'use strict';
  let seq = 0;
  let typed = '';

  function edge(selector, side) {
    let best = 0;
    for (const element of document.querySelectorAll(selector)) {
      const box = element.getBoundingClientRect();
      const shade = Number(element.dataset.shade || 0);
      best = Math.max(best, (side === 'bottom' ? box.bottom : box.right) + shade);
    }
    return best;
  }

  function report() {
    requestAnimationFrame(() => requestAnimationFrame(() => {
      const dpr = window.devicePixelRatio;
      const root = document.documentElement;
      seq += 1;
      document.title = 'page seq=' + seq +
          ' y=' + Math.round(window.scrollY * dpr * 1000) / 1000 +
          ' height=' + Math.round(root.scrollHeight * dpr) +
          ' viewport=' + Math.round(window.innerHeight * dpr) +
          ' top=' + Math.ceil(edge('.static-top', 'bottom') * dpr) +
          ' left=' + Math.ceil(edge('.static-left', 'right') * dpr) +
          ' right=' + Math.floor(root.clientWidth * dpr) +
          ' dpr=' + dpr;
    }));
  }

  window.addEventListener('keydown', (event) => {
    if (event.key >= '0' && event.key <= '9') {
      typed += event.key;
    } else if (event.key === 'Enter') {
      const y = Number(typed || '0');
      typed = '';
      window.scrollTo({top: y / window.devicePixelRatio, left: 0, behavior: 'instant'});
      report();
    } else {
      return;
    }
    event.preventDefault();
  });
  window.addEventListener('resize', report);
  window.addEventListener('load', () => document.fonts.ready.then(report));
})();
