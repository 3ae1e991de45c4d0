// Files of every import format, small and written by hand from the formats' layouts (the same shapes as
// the core's import tests), with the number of items each yields. The two archives and the earlier
// product's encrypted backup are built here: a stored ZIP and an AES-CCM container under PBKDF2-SHA-256.

import { createCipheriv, pbkdf2Sync, randomBytes } from 'node:crypto';
import { crc32 } from 'node:zlib';

/** A ZIP archive of stored (uncompressed) entries. */
function zip(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const [name, text] of entries) {
    const data = Buffer.from(text);
    const fileName = Buffer.from(name);
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(fileName.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(fileName.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, fileName, data);
    centrals.push(central, fileName);
    offset += local.length + fileName.length + data.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

/** The earlier product's backup: PBKDF2-SHA-256 key, AES-CCM with a 64-bit tag, the nonce cut from the iv. */
function legacyBackup(records, password) {
  const plaintext = Buffer.from(JSON.stringify(records));
  const salt = randomBytes(8);
  const iv = randomBytes(16);
  const adata = randomBytes(5);
  const iterations = 1000;
  const key = pbkdf2Sync(password, salt, iterations, 32, 'sha256');
  // A message below 64 KiB has a length field of 2 bytes, so the nonce is the iv's first 13 bytes.
  const cipher = createCipheriv('aes-256-ccm', key, iv.subarray(0, 13), { authTagLength: 8 });
  cipher.setAAD(adata, { plaintextLength: plaintext.length });
  const ct = Buffer.concat([cipher.update(plaintext), cipher.final(), cipher.getAuthTag()]);
  return JSON.stringify({
    version: 1, keySize: 256, iter: iterations, salt: salt.toString('base64'), cipher: 'aes', mode: 'ccm',
    iv: iv.toString('base64'), ct: ct.toString('base64'), adata: adata.toString('base64'), ts: 64,
  });
}

const onePuxData = {
  accounts: [{
    attrs: { name: 'Jo Doe' },
    vaults: [{
      attrs: { name: 'Private' },
      items: [
        { item: { overview: { title: 'Mail', url: 'https://mail.example.com', tags: ['work'] },
          details: { loginFields: [{ value: 'jo', designation: 'username' }, { value: 's3cret', designation: 'password' }] } } },
        { item: { overview: { title: 'Scan.pdf' }, details: { documentAttributes: { fileName: 'Scan.pdf' }, loginFields: [] } } },
        { item: { overview: { title: 'Bare' }, details: {} } },
      ],
    }],
  }],
};

/** One file per format: its name, bytes, the format the dialog detects, the items it yields. */
export const IMPORT_FIXTURES = [
  { format: 'csv', name: 'generic.csv', count: 2,
    content: 'Title,Login,Password,Website,Category\nBank,me,pw1,https://bank.example,finance\nShop,you,pw2,https://shop.example,"home,fun"\n' },
  { format: 'vendrel-legacy', name: 'old.set', count: 2, password: 'old backup pw',
    content: legacyBackup([
      { name: 'Old Bank', fields: [{ name: 'User', value: 'jo' }], tags: ['money'] },
      { name: 'Old Wifi', fields: [], category: 'Network' },
      { name: 'Gone', fields: [], removed: true },
    ], 'old backup pw') },
  { format: 'lastpass', name: 'lastpass.csv', count: 2,
    content: 'url,username,password,totp,extra,name,grouping,fav\nhttps://lp.example,lp,lppw,,note,LP Site,Web,0\nhttp://sn,,,,"NoteType:Server\nHost:db1",LP Note,Notes,0\n' },
  { format: 'dashlane', name: 'dashlane.csv', count: 1,
    content: 'username,username2,username3,title,password,note,url,category,otpSecret\ndash,,,Dash Site,dpw,,https://d.example,Cat,\n' },
  { format: 'keepass', name: 'keepass.csv', count: 1,
    content: '"Account","Login Name","Password","Web Site","Comments"\n"KP Site","kp","kppw","https://kp.example","hi"\n' },
  { format: 'nordpass', name: 'nordpass.csv', count: 1,
    content: 'name,url,username,password,note,cardholdername,cardnumber,cvc,expirydate,zipcode,folder,full_name,phone_number,email,address1,address2,city,country,state,type\n'
      + 'NP Site,https://np.example,np,nppw,,,,,,,Work,,,,,,,,,password\nWork,,,,,,,,,,,,,,,,,,,folder\n' },
  { format: 'icloud', name: 'icloud.csv', count: 1,
    content: 'Title,URL,Username,Password,Notes,OTPAuth\nIC Site,https://ic.example,ic,icpw,,otpauth://totp/IC?secret=JBSWY3DPEHPK3PXP\n' },
  { format: 'chrome', name: 'chrome.csv', count: 1, content: 'name,url,username,password\nCH Site,https://ch.example,ch,chpw\n' },
  { format: 'firefox', name: 'firefox.csv', count: 1,
    content: '"url","username","password","httpRealm","formActionOrigin","guid","timeCreated","timeLastUsed","timePasswordChanged"\n'
      + '"https://ff.example","ff","ffpw",,"","{1}","1","1","1"\n"chrome://FirefoxAccounts","x","y",,"","{2}","1","1","1"\n' },
  { format: '1pux', name: 'export.1pux', count: 2,
    content: zip([['export.attributes', '{"version":3}'], ['export.data', JSON.stringify(onePuxData)]]) },
  { format: 'bitwarden', name: 'bitwarden.json', count: 2,
    content: JSON.stringify({ encrypted: false, folders: [{ id: 'f1', name: 'Work' }], items: [
      { id: 'a', folderId: 'f1', type: 1, name: 'BW Mail', login: { uris: [{ uri: 'https://bw.example' }], username: 'bw', password: 'bwpw' } },
      { id: 'b', type: 3, name: 'BW Card', card: { number: '4111111111111111', expYear: '2027' } },
    ] }) },
];
