// Entry of the page: the bridge, the fonts, the views, then the root view.
import fontFaces from 'qv:fonts';
import { app, router } from './app/globals';
import { installBridge } from './bridge/bridge';
import './views/app/app';

declare global {
  interface Window {
    app: typeof app;
    router: typeof router;
  }
}

installBridge();
window.app = app;
window.router = router;

if (fontFaces) {
  const style = document.createElement('style');
  style.textContent = fontFaces;
  document.head.appendChild(style);
}

function mount(): void {
  document.body.appendChild(document.createElement('zb-app'));
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', mount, { once: true });
else mount();
