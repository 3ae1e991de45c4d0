// The "Vaults" section of the member and group editors: direct vault accesses with their write toggles,
// the picker of the other vaults, and (for a member) the vaults reached only through groups.
import { html, nothing } from 'lit';
import type { OrgDetail } from '../../bridge/results';
import { $l } from '../../i18n/i18n';
import type { ViaGroupAccess } from './org-logic';
import { picker, vaultName } from './org-parts';
import '../../elements/checkbox/checkbox';

export interface VaultAccess {
  id: string;
  readonly: boolean;
}

export function vaultAccessSection(
  org: OrgDetail,
  vaults: VaultAccess[],
  change: (vaults: VaultAccess[]) => void,
  empty: string,
  via: ViaGroupAccess[] = [],
  editable = true,
) {
  const others = org.vaults.filter((v) => !vaults.some((a) => a.id === v.id));
  return html`<section class="vaults">
    <h2>${$l('Vaults')} <span class="count">${vaults.length + via.length}</span>
      ${editable
        ? picker($l('Vaults'), 'vault', others.map((v) => v.name), $l('No more Vaults available'), (i) =>
            change([...vaults, { id: others[i].id, readonly: true }]), 'add-vault')
        : nothing}
    </h2>
    ${vaults.map(
      (a) => html`<div class="entry" data-vault=${a.id}>
        <zb-icon name="vault"></zb-icon>
        <span class="grow"><span>${vaultName(org, a.id)}</span></span>
        <label title=${$l('Allow Editing')}>
          <zb-checkbox class="write" ?checked=${!a.readonly} ?disabled=${!editable}
            @change=${(e: Event) =>
              change(vaults.map((v) => (v.id === a.id ? { ...v, readonly: !(e.target as HTMLInputElement).checked } : v)))}
          ></zb-checkbox>${$l('Write Permission')}
        </label>
        ${editable
          ? html`<zb-button variant="icon" class="remove" label=${$l('Remove Vault')}
              @click=${() => change(vaults.filter((v) => v.id !== a.id))}><zb-icon name="close"></zb-icon></zb-button>`
          : nothing}
      </div>`,
    )}
    ${via.map(
      (a) => html`<div class="entry via" data-vault=${a.id}>
        <zb-icon name="vault"></zb-icon>
        <span class="grow"><span>${vaultName(org, a.id)}</span>
          <span class="sub">${$l('Via Groups')}: ${a.groups.join(', ')}</span></span>
        <label title=${$l('Allow Editing')}><zb-checkbox ?checked=${a.writable} disabled></zb-checkbox>${$l('Write Permission')}</label>
      </div>`,
    )}
    ${vaults.length + via.length ? nothing : html`<p class="section-empty">${empty}</p>`}
  </section>`;
}
