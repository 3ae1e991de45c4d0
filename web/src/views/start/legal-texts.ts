// The terms of service and the privacy policy shown from the start screens. Provisional texts until the
// final legal wording is supplied.

export interface LegalDocument {
  title: string;
  sections: { heading: string; paragraphs: string[] }[];
}

export const TERMS_OF_SERVICE: LegalDocument = {
  title: '服务条款',
  sections: [
    {
      heading: '一、服务说明',
      paragraphs: [
        'Quorvane 是一款端到端加密的密码管理工具，帮助您安全地保存、同步和共享密码及其他敏感信息。使用本服务即表示您同意本条款。',
      ],
    },
    {
      heading: '二、账户与主密码',
      paragraphs: [
        '您的数据在离开设备之前即已使用由主密码派生的密钥加密。我们无法获知、重置或找回您的主密码，也无法解密您保险库中的数据。',
        '请妥善保管主密码。因遗失主密码而无法访问的数据，我们无法为您恢复。',
      ],
    },
    {
      heading: '三、使用规范',
      paragraphs: [
        '您应合法使用本服务，不得利用本服务存储或传播违法内容，不得干扰本服务的正常运行，不得尝试未经授权访问他人的账户或数据。',
      ],
    },
    {
      heading: '四、组织与共享',
      paragraphs: [
        '您可以创建或加入组织并与成员共享保险库。组织所有者负责管理成员及其访问权限；共享的数据仍以端到端加密方式保存。',
      ],
    },
    {
      heading: '五、责任限制',
      paragraphs: [
        '我们将尽合理努力保证服务的可用性与安全性，但不对因不可抗力、网络故障或您自身保管不当造成的损失承担责任。',
      ],
    },
    {
      heading: '六、条款变更',
      paragraphs: ['我们可能会不时更新本条款。重大变更将在应用内提示；继续使用本服务即视为接受更新后的条款。'],
    },
  ],
};

export const PRIVACY_POLICY: LegalDocument = {
  title: '隐私政策',
  sections: [
    {
      heading: '一、我们收集的信息',
      paragraphs: [
        '为提供服务，我们会保存您的电子邮件地址、显示名称、已加密的保险库数据以及设备的基本信息（如平台与应用版本）。',
        '您的主密码以及保险库中的明文内容永远不会发送给我们。',
      ],
    },
    {
      heading: '二、信息的使用',
      paragraphs: [
        '我们仅将上述信息用于账户验证、数据同步、安全防护以及与您就服务相关事宜进行联系，不会用于广告目的。',
      ],
    },
    {
      heading: '三、信息的共享',
      paragraphs: [
        '除法律法规要求或经您明确授权外，我们不会向第三方提供您的个人信息。您与组织成员共享的数据仅对获得授权的成员可见。',
      ],
    },
    {
      heading: '四、信息的保存与删除',
      paragraphs: ['在您的账户存续期间我们会保存相关信息。您可以随时删除账户，届时我们将删除与账户相关的数据。'],
    },
    {
      heading: '五、您的权利',
      paragraphs: ['您可以在设置中查看和更正您的账户信息，也可以通过支持页面与我们联系，行使您依法享有的其他权利。'],
    },
  ],
};
