// Opens a DER CMS EnvelopedData as a device on Bouncy Castle does: the
// recipient's certificate (PEM or DER) and private key (PEM, or PKCS #8 DER),
// the content bytes to stdout. Exit 1 with a reason on failure.
//   java BcOpen ENVELOPE CERTIFICATE KEY

import java.io.ByteArrayInputStream;
import java.io.FileReader;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.security.PrivateKey;
import java.security.Security;
import java.security.cert.CertificateFactory;
import java.security.cert.X509Certificate;

import org.bouncycastle.asn1.pkcs.PrivateKeyInfo;
import org.bouncycastle.cert.X509CertificateHolder;
import org.bouncycastle.cert.jcajce.JcaX509CertificateHolder;
import org.bouncycastle.cms.CMSEnvelopedData;
import org.bouncycastle.cms.KeyAgreeRecipientInformation;
import org.bouncycastle.cms.Recipient;
import org.bouncycastle.cms.RecipientInformation;
import org.bouncycastle.cms.jcajce.JceKeyAgreeEnvelopedRecipient;
import org.bouncycastle.cms.jcajce.JceKeyTransEnvelopedRecipient;
import org.bouncycastle.jce.provider.BouncyCastleProvider;
import org.bouncycastle.openssl.PEMKeyPair;
import org.bouncycastle.openssl.PEMParser;
import org.bouncycastle.openssl.jcajce.JcaPEMKeyConverter;

public final class BcOpen {
    private static PrivateKey readKey(String path) throws Exception {
        byte[] bytes = Files.readAllBytes(Paths.get(path));
        JcaPEMKeyConverter converter = new JcaPEMKeyConverter().setProvider("BC");
        if (!new String(bytes, "ISO-8859-1").contains("-----BEGIN")) {
            return converter.getPrivateKey(PrivateKeyInfo.getInstance(bytes));
        }
        try (PEMParser parser = new PEMParser(new FileReader(path))) {
            Object read = parser.readObject();
            if (read instanceof PEMKeyPair) {
                return converter.getKeyPair((PEMKeyPair) read).getPrivate();
            }
            return converter.getPrivateKey((PrivateKeyInfo) read);
        }
    }

    // Bouncy Castle's recipient ids are raw selectors.
    @SuppressWarnings("unchecked")
    public static void main(String[] args) {
        if (args.length != 3) {
            System.err.println("BcOpen: usage: BcOpen ENVELOPE CERTIFICATE KEY");
            System.exit(1);
        }
        try {
            Security.addProvider(new BouncyCastleProvider());
            byte[] envelope = Files.readAllBytes(Paths.get(args[0]));
            // The JDK's factory reads DER and PEM alike.
            X509Certificate cert = (X509Certificate) CertificateFactory.getInstance("X.509")
                .generateCertificate(new ByteArrayInputStream(Files.readAllBytes(Paths.get(args[1]))));
            PrivateKey key = readKey(args[2]);

            // The recipient is found by the certificate, as a device finds its
            // own: each recipient's id (issuer and serial number, or subject
            // key identifier) is matched against it.
            X509CertificateHolder holder = new JcaX509CertificateHolder(cert);
            RecipientInformation info = null;
            for (RecipientInformation each : new CMSEnvelopedData(envelope).getRecipientInfos()) {
                if (info == null && each.getRID().match(holder)) {
                    info = each;
                }
            }
            if (info == null) {
                System.err.println("BcOpen: no recipient for this certificate");
                System.exit(1);
            }
            Recipient recipient = info instanceof KeyAgreeRecipientInformation
                ? new JceKeyAgreeEnvelopedRecipient(key).setProvider("BC")
                : new JceKeyTransEnvelopedRecipient(key).setProvider("BC");
            System.out.write(info.getContent(recipient));
            System.out.flush();
        } catch (Exception e) {
            System.err.println("BcOpen: cannot open the envelope: " + e);
            System.exit(1);
        }
    }
}
