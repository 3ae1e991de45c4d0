// @vitest-environment happy-dom
// The QR scan dialog against a scripted native side: each source's answer, failures, cancelling, the camera.
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { publishState, setTransport } from '../../bridge/bridge';
import type { AppSnapshot } from '../../bridge/snapshot';
import { Dialog } from '../../dialogs/dialog';
import { ZbQrDialog } from './qr-dialog';

type Answer = { ok: unknown } | { err: { code: string; message: string } };

let hasCamera = false;
let calls: { op: string; args: Record<string, unknown> }[];
/** The native side's answer to scanQR; a pending promise lets a case act while the scan runs. */
let scanAnswer: (args: Record<string, unknown>) => Promise<Answer>;

const snapshot = () => ({ loaded: true, loggedIn: true, locked: false, hasCamera }) as unknown as AppSnapshot;
const settle = () => new Promise((r) => setTimeout(r, 10));

beforeAll(() => {
  setTransport(async (text) => {
    const { op, args } = JSON.parse(text) as { op: string; args: Record<string, unknown> };
    calls.push({ op, args });
    if (op === 'getState') return JSON.stringify({ ok: snapshot() });
    if (op === 'scanQR') return JSON.stringify(await scanAnswer(args));
    return JSON.stringify({ ok: {} });
  });
});

let dialog: ZbQrDialog;
beforeEach(async () => {
  hasCamera = false;
  calls = [];
  scanAnswer = async () => ({ ok: { text: '' } });
  publishState(snapshot());
  dialog = new ZbQrDialog();
  document.body.append(dialog);
});

afterEach(() => {
  Dialog.closeAll();
  dialog.remove();
});

async function choose(source: string): Promise<void> {
  await dialog.updateComplete;
  const button = dialog.shadowRoot!.querySelector<HTMLButtonElement>(`button.choice[data-source=${source}]`);
  if (!button) throw new Error(`no choice ${source}`);
  button.click();
  await settle();
}

describe('zb-qr-dialog', () => {
  it.each(['screen', 'file'])('scans from the %s and completes with the text', async (source) => {
    scanAnswer = async () => ({ ok: { text: 'otpauth://totp/x?secret=ABC' } });
    const result = dialog.show();
    expect(dialog.hideApp).toBe(true);
    await choose(source);
    await expect(result).resolves.toBe('otpauth://totp/x?secret=ABC');
    expect(calls.filter((c) => c.op === 'scanQR')).toEqual([{ op: 'scanQR', args: { source } }]);
    expect(dialog.open).toBe(false);
  });

  it('rejects with the failure and closes', async () => {
    scanAnswer = async () => ({ err: { code: 'NOT_FOUND', message: 'No QR code found on the screen.' } });
    const failed = expect(dialog.show()).rejects.toThrow('No QR code found on the screen.');
    await choose('screen');
    await failed;
    expect(dialog.open).toBe(false);
  });

  it('stays open when the file chooser is cancelled, and closing completes with nothing', async () => {
    const result = dialog.show();
    await choose('file');
    expect(dialog.open).toBe(true);
    expect(dialog.loading).toBe(false);
    dialog.shadowRoot!.querySelector<HTMLElement>('zb-button.close')!.click();
    await expect(result).resolves.toBeUndefined();
  });

  it('offers the camera only where there is one', async () => {
    void dialog.show();
    await dialog.updateComplete;
    const camera = () => dialog.shadowRoot!.querySelector<HTMLButtonElement>('button[data-source=camera]')!;
    expect(camera().disabled).toBe(true);
    expect(camera().textContent).toContain('No camera found.');
    hasCamera = true;
    publishState(snapshot());
    dialog.requestUpdate();
    await dialog.updateComplete;
    expect(camera().disabled).toBe(false);
  });

  it('stops the camera when closed while watching and ignores its late answer', async () => {
    hasCamera = true;
    publishState(snapshot());
    let answer: (a: Answer) => void = () => undefined;
    scanAnswer = () => new Promise<Answer>((resolve) => (answer = resolve));
    const result = dialog.show();
    await choose('camera');
    expect(dialog.scanning).toBe('camera');
    dialog.done();
    await expect(result).resolves.toBeUndefined();
    await settle();
    expect(calls.some((c) => c.op === 'stopScanQR')).toBe(true);

    const again = dialog.show();
    answer({ ok: { text: 'late' } });
    await settle();
    expect(dialog.open).toBe(true);
    dialog.done();
    await expect(again).resolves.toBeUndefined();
  });
});
