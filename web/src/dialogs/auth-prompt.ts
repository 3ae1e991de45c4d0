// Codes the native side asks the user for during a sign-in (e-mail code, authenticator code).
import { call, onPush } from '../bridge/bridge';
import { prompt } from './dialog-api';

export function installAuthPrompt(onError: (e: unknown) => void): () => void {
  return onPush('auth-prompt', async ({ id, request }) => {
    const value = await prompt(request.text, {
      title: request.title,
      details: request.details,
      qrCode: request.qrCode,
      placeholder: request.placeholder,
      confirmLabel: request.confirmLabel,
      error: request.error,
      digitsOnly: request.digitsOnly,
      type: 'text',
      preventDismiss: true,
    });
    try {
      await call('answerPrompt', value === undefined ? { id } : { id, value });
    } catch (e) {
      onError(e);
    }
  });
}
