/*
 * Composes one legal document of a chosen genre, with invented personal data planted in Italian
 * boilerplate. compose_document draws a font, sets up a Composer with a page style and hands both
 * to a genre function, which adds Paragraphs in reading order. In a Paragraph, text() adds plain
 * prose, value() a planted value and look() a look-alike. Choices and values come from one
 * ValueFactory, so an added draw shifts the later ones of that document. A genre function ends
 * with finish, directly or through decorate_with_firm, to draw what repeats on each page.
 */
#include "bench/quality/quality_documents.h"

#include <QColor>

namespace celanto::quality {

namespace {

// The details of one office, drawn once by make_firm, so that the letterhead, the footer and the
// body of a document name the same lawyer, notary, doctor or company.
struct Firm {
    Value title;     // a person or a company
    QString prefix;  // "Studio Legale Avv.", "Notaio", ...
    QString word;    // for the web site and e-mail
    Value street;
    Value cap;
    QString town;
    QString province;
    Value phone;
    Value fax;
    Value email;
    Value site;
    Value vat;
    // Drawn for a company as well, where title holds the company name and the owner is not
    // printed.
    Person owner;
};

// Keeps only the letters a to z after lowering the case, so spaces, apostrophes and accented
// letters vanish: "notaio" with the surname "D'Alò" gives "notaiodal".
QString domain_word(const QString& prefix, const Person& owner)
{
    QString out;
    for (QChar c : (prefix + owner.last).toLower())
        if (c >= u'a' && c <= u'z')
            out += c;
    return out;
}

// kind selects the office: 0 a law firm, 1 a notary, 2 a company, anything else a doctor. The word
// built from the owner or company name goes into both the e-mail address and the web site, so the
// two match.
Firm make_firm(ValueFactory& f, int kind)
{
    Firm firm;
    firm.owner = f.person();
    static const QStringList LAW = {"Studio Legale Avv.", "Avv.", "Studio Legale", "STUDIO LEGALE"};
    static const QStringList BUSINESS_SITES = {"group", "italia", "srl", "spa"};
    switch (kind) {
    case 0:
        firm.prefix = f.pick(LAW);
        // The second argument of name() picks how the name is written; 0 is the usual form here
        // and 4 the rarer one.
        firm.title = f.name(firm.owner, f.chance(0.8) ? 0 : 4);
        firm.word = domain_word(QStringLiteral("studiolegale"), firm.owner);
        break;
    case 1:
        firm.prefix = f.chance(0.5) ? QStringLiteral("Notaio") : QStringLiteral("Dott.");
        firm.title = f.name(firm.owner, 0);
        firm.word = domain_word(QStringLiteral("notaio"), firm.owner);
        break;
    // The braces are needed: without them the jump to default would pass the initialisation of
    // word, which does not compile.
    case 2: {
        firm.title = f.company();
        QString word;
        for (QChar c : firm.title.words.join(QString()).toLower())
            if (c >= u'a' && c <= u'z')
                word += c;
        // The company letters are cut at 18 before a suffix may follow, so
        // "costruzionigeneralimeridionali" becomes "costruzionigeneral" or, with a suffix,
        // "costruzionigeneralsrl".
        firm.word = word.left(18) + (f.chance(0.3) ? f.pick(BUSINESS_SITES) : QString());
        break;
    }
    default:
        firm.prefix = f.chance(0.5) ? QStringLiteral("Dott.") : QStringLiteral("Dott.ssa");
        firm.title = f.name(firm.owner, 0);
        firm.word = domain_word(QStringLiteral("studiomedico"), firm.owner);
        break;
    }
    firm.street = f.street();
    // cap() fills in the town and province that go with the postal code, so the printed address
    // agrees with itself.
    firm.cap = f.cap(&firm.town, &firm.province);
    firm.phone = f.phone();
    firm.fax = f.phone(1);
    firm.email = f.office_email(firm.word);
    firm.site = f.website(firm.word);
    firm.vat = f.partita_iva();
    return firm;
}

// Letterhead and footer, drawn on every page once the page count is known.
void decorate_with_firm(Composer& c, const Firm& firm, ValueFactory& f, StandardFont font)
{
    // These three are drawn before the callback, not in it: it runs for each page, and drawing
    // there would give the pages of one document different layouts.
    const int header_style = f.number(0, 2);
    const bool footer_contacts = f.chance(0.5);
    const bool landscape_rule = f.chance(0.5);
    // The drawn choices are copied, while firm and font are captured by reference. They belong to
    // functions that return before the Composer is destroyed, so finish has to run the callback
    // before it returns.
    c.finish([&, header_style, footer_contacts, landscape_rule](Composer& composer, int page, int pages) {
        const PageStyle& s = composer.style();
        const double width = s.width - s.left - s.right;
        double y = 24;
        Paragraph title(header_style == 1 ? 12 : 10.5, font);
        // A company has no prefix; the test avoids a stray bold space before its name.
        if (!firm.prefix.isEmpty())
            title.bold(firm.prefix + " ");
        title.bold_value(firm.title);
        title.align(header_style == 0 ? Align::Center : Align::Left);
        // place() returns the height it used, so the address starts right below the title even
        // when that wraps.
        y += composer.place(title, page, s.left, y, width);
        Paragraph address(8, font);
        address.value(firm.street).text(" – ").value(firm.cap).text(" " + firm.town + " (" + firm.province + ")");
        // Phone and web site appear in the address line or in the footer, not in both. Fax and
        // e-mail are printed in the footer variant alone, so a document without footer contacts
        // shows neither for its office.
        if (!footer_contacts)
            address.text(" – Tel. ").value(firm.phone).text(" – ").value(firm.site);
        address.align(header_style == 0 ? Align::Center : Align::Left);
        y += composer.place(address, page, s.left, y, width);
        if (landscape_rule)
            composer.rule(page, y + 2);
        Paragraph footer(7.5, font);
        if (footer_contacts)
            footer.text("Tel. ")
                .value(firm.phone)
                .text(" – Fax ")
                .value(firm.fax)
                .text(" – ")
                .value(firm.email)
                .text(" – ")
                .value(firm.site)
                .text(" – ");
        // The VAT number is on each page whatever the style. page counts from 0, hence the + 1.
        footer.text("P.IVA ").value(firm.vat).text(QStringLiteral(" – Pagina %1 di %2").arg(page + 1).arg(pages));
        footer.align(Align::Center);
        // Starts 40 above the page end, inside the bottom margin of 66 that portrait() sets, so it
        // stays clear of the body text.
        composer.place(footer, page, s.left, s.height - 40, width);
    });
}

// The article and the trailing space are part of the result, so callers can append the name
// directly; born() below does the same with its preposition.
QString sir(const Person& p)
{
    return p.female ? QStringLiteral("la sig.ra ") : QStringLiteral("il sig. ");
}

QString born(const Person& p)
{
    return p.female ? QStringLiteral("nata a ") : QStringLiteral("nato a ");
}

// "Mario Rossi, nato a Palermo il 03/08/1955, residente in ..., C.F. ..."
Paragraph& describe(Paragraph& p, ValueFactory& f, const Person& person, bool with_title = true)
{
    // Callers pass false where the sentence already leads up to the name, as after "Io
    // sottoscritto".
    if (with_title)
        p.text(sir(person));
    p.value(f.name(person, f.chance(0.8) ? 0 : f.pick(std::vector<int>{1, 2, 5})));
    // The tax code is printed exactly once, either in brackets after the name or at the end. Both
    // flags are drawn here, before the text splits into these two orders.
    const bool cf_first = f.chance(0.3);
    const bool omocodia = f.chance(0.15);
    if (cf_first)
        p.text(f.chance(0.5) ? " (C.F. " : " (codice fiscale ").value(f.codice_fiscale(person, omocodia)).text(")");
    // Town and province of birth go in as plain text and leave no planted place; of this clause
    // only the date is a planted value.
    p.text(", " + born(person) + person.birth_town + (f.chance(0.5) ? " (" + person.province + ")" : QString()) +
           " il ")
        .value(f.birth_date(person));
    QString town;
    QString province;
    // The home address has no tie to the birthplace: street and postal code are fresh draws, and
    // the town comes with the postal code. The first variant below prints the town but not the
    // code itself.
    const Value street = f.street();
    const Value cap = f.cap(&town, &province);
    switch (f.number(0, 2)) {
    case 0:
        p.text(", residente in " + town + ", ").value(street);
        break;
    case 1:
        p.text(", residente a " + town + " (" + province + "), ").value(street).text(", CAP ").value(cap);
        break;
    default:
        // The participle agrees with the person: domiciliata or domiciliato.
        p.text(", domiciliat" + QString(person.female ? "a" : "o") + " in ")
            .value(street)
            .text(", ")
            .value(cap)
            .text(" " + town + " (" + province + ")");
        break;
    }
    if (!cf_first)
        p.text(f.chance(0.5) ? ", codice fiscale " : ", C.F. ").value(f.codice_fiscale(person, omocodia));
    return p;
}

// Ordinary prose with the look-alikes that must stay readable.
Paragraph filler(ValueFactory& f, double size, StandardFont font)
{
    Paragraph p(size, font);
    p.indent(f.chance(0.5) ? 18 : 0);
    // One of sixteen sentences, with 15 falling to default. None of them plants a personal value,
    // so filler adds length and look-alikes but no place that should be blacked out. Case 14 has
    // no look-alike either and is pure prose.
    switch (f.number(0, 15)) {
    case 0:
        p.text("Come chiarito dalla giurisprudenza di legittimità (")
            .look(f.citation())
            .text("), il danno lamentato deve essere provato nel suo ammontare ai sensi dell'")
            .look(f.law_reference())
            .text(".");
        break;
    case 1:
        // A capitalised word at the start of a sentence can pass for a surname, so it is
        // registered as a look-alike here and in several cases below.
        p.look("Pertanto")
            .text(", la somma di ")
            .look(f.amount())
            .text(" risulta dovuta sin dall'anno ")
            .look(f.year())
            .text(", come da fattura n. ")
            .look(f.six_digits())
            .text(" emessa in pari data e mai contestata.");
        break;
    case 2:
        p.text("Si richiama, in proposito, quanto previsto dal ")
            .look(f.law_reference())
            .text(" e l'orientamento costante espresso da ")
            .look(f.citation())
            .text(", cui si rinvia integralmente.");
        break;
    case 3:
        p.text("Il pagamento parziale è stato eseguito con bonifico, codice CRO ")
            .look(f.cro())
            .text(", disposto presso l'istituto con codice BIC ")
            .look(f.bic())
            .text(", per un importo di ")
            .look(f.amount())
            .text(".");
        break;
    case 4:
        // The quote number comes from cro(), the generator used for the CRO code in the case
        // above, but here without that label in front; case 13 does the same for a receipt.
        p.text("Il preventivo n. ")
            .look(f.cro())
            .text(" indicava un importo complessivo di ")
            .look(f.amount())
            .text(", oltre IVA e oneri accessori, da corrispondere entro trenta giorni.");
        break;
    case 5:
        p.text("Resta salva ogni comunicazione all'")
            .look(f.public_body())
            .text(" e all'")
            .look("INPS")
            .text(" per quanto di rispettiva competenza, anche ai fini del ")
            .look(f.law_reference())
            .text(".");
        break;
    case 6:
        p.look("Considerato")
            .text(" che il termine assegnato è decorso inutilmente, si rende necessario procedere "
                  "nelle sedi opportune a tutela delle ragioni della parte.");
        break;
    case 7:
        p.look("Rilevato")
            .text(" altresì che la documentazione prodotta è completa e che le spese sono liquidate in ")
            .look(f.amount())
            .text(" oltre rimborso forfettario nella misura del 15%.");
        break;
    case 8:
        p.text("La pratica n. ")
            .look(f.six_digits())
            .text(" è stata trasmessa all'")
            .look(f.public_body())
            .text(" nell'anno ")
            .look(f.year())
            .text(" senza che sia pervenuto alcun riscontro.");
        break;
    case 9:
        p.look("Nessuna")
            .text(" contestazione è stata sollevata nei termini; ai sensi dell'")
            .look(f.law_reference())
            .text(" il credito deve pertanto ritenersi certo, liquido ed esigibile.");
        break;
    case 10:
        // Two fixed legal references instead of drawn ones; their digits and slashes must stay
        // readable as well.
        p.text("I dati personali sono trattati nel rispetto del ")
            .look("Regolamento (UE) 2016/679")
            .text(" e del ")
            .look("D.Lgs. 196/2003")
            .text(", per le sole finalità connesse al presente incarico.");
        break;
    case 11:
        p.look("Secondo")
            .text(" la consolidata giurisprudenza (")
            .look(f.citation())
            .text(") l'inadempimento deve "
                  "essere di non scarsa importanza.");
        break;
    case 12:
        p.text("L'importo di ")
            .look(f.amount())
            .text(" comprende gli interessi maturati dal ")
            .look(f.year())
            .text(" al saldo, calcolati al tasso legale.");
        break;
    case 13:
        p.look("Inoltre")
            .text(", la ricevuta n. ")
            .look(f.cro())
            .text(" attesta il deposito presso la ")
            .look("Camera di Commercio")
            .text(" competente.");
        break;
    case 14:
        p.text("Ogni comunicazione relativa alla presente dovrà essere inviata esclusivamente allo scrivente, che "
               "resta a disposizione per qualsiasi chiarimento.");
        break;
    default:
        p.look("Tale")
            .text(" circostanza è confermata dalla visura n. ")
            .look(f.six_digits())
            .text(" e dal verbale "
                  "dell'anno ")
            .look(f.year())
            .text(".");
        break;
    }
    return p;
}

// The product spreads the length: with low 2 and high 4 a call adds between 2 and 12 paragraphs. A
// low of 0 can lead to none at all, whatever the second factor.
void fillers(Composer& c, ValueFactory& f, double size, StandardFont font, int low, int high)
{
    // Some documents run long: the same genre over one to three pages.
    const int n = f.number(low, high) * f.number(1, 3);
    for (int i = 0; i < n; ++i)
        c.add(filler(f, size, font));
}

// Headings are look-alikes, not plain text, so a blacked-out heading counts in the score.
Paragraph heading(const QString& text, double size, StandardFont font, Align align = Align::Center)
{
    Paragraph p(size, font);
    p.bold_look(text).align(align).space_after(8);
    return p;
}

StandardFont body_font(ValueFactory& f)
{
    // Times is listed twice, which gives it half of the picks when each entry is equally likely;
    // the other two fonts share the rest.
    static const std::vector<StandardFont> FONTS = {StandardFont::TimesRoman, StandardFont::TimesRoman,
                                                    StandardFont::Helvetica, StandardFont::Courier};
    return f.pick(FONTS);
}

// Width and height stay at the PageStyle defaults. The top margin of 86 leaves room for the
// letterhead, which starts at 24, and the bottom margin of 66 for the footer line; with smaller
// margins the body text could run into them.
PageStyle portrait(ValueFactory& f, int columns = 1)
{
    PageStyle s;
    s.left = f.number(56, 80);
    s.right = f.number(56, 80);
    s.top = 86;
    s.bottom = 66;
    s.columns = columns;
    return s;
}

// Takes the margins from portrait() and sets the page to 842 by 595, which is A4 on its side in
// PDF points.
PageStyle landscape(ValueFactory& f)
{
    PageStyle s = portrait(f);
    s.width = 842;
    s.height = 595;
    return s;
}

void letter_place_date(Composer& c, ValueFactory& f, double size, StandardFont font, const Firm& firm)
{
    Paragraph p(size, font);
    // The town is that of the office, in plain text; the date is planted.
    p.text(firm.town + ", ").value(f.date(1)).align(f.chance(0.6) ? Align::Right : Align::Left).space_after(10);
    c.add(p);
}

// Name, street and town are separate paragraphs, the first two with no space after them, so that
// they read as one address block. The address is drawn here and not kept in the person, so a
// caller cannot print the same one again later.
void recipient(Composer& c, ValueFactory& f, double size, StandardFont font, const Person& to)
{
    QString town;
    QString province;
    const Value street = f.street();
    const Value cap = f.cap(&town, &province);
    Paragraph a(size, font);
    a.text(to.female ? "Gent.ma Sig.ra " : "Egr. Sig. ").value(f.name(to, f.chance(0.7) ? 0 : 5)).space_after(0);
    Paragraph b(size, font);
    b.value(street).space_after(0);
    Paragraph d(size, font);
    d.value(cap).text(" – " + town + " (" + province + ")").space_after(10);
    c.add(a);
    c.add(b);
    c.add(d);
}

// Lawyer's formal notice.
void diffida(ValueFactory& f, Composer& c, StandardFont font)
{
    // The number is drawn in tenths: 107 gives a font size of 10.7. Dividing by 10.0 rather than
    // 10 keeps the fraction.
    const double size = f.number(100, 115) / 10.0;
    const Firm firm = make_firm(f, 0);
    const Person client = f.person();
    const Person debtor = f.person();
    letter_place_date(c, f, size, font, firm);
    recipient(c, f, size, font, debtor);
    Paragraph pec(size, font);
    pec.text(f.chance(0.5) ? "Raccomandata A/R anticipata via PEC: " : "Inviata a mezzo PEC all'indirizzo ")
        .value(f.email(debtor));
    c.add(pec);
    Paragraph subject(size, font);
    // One line mixes both sorts: the capitals of DIFFIDA must stay, the docket after the dash must
    // go.
    subject.bold("Oggetto: ").bold_look("DIFFIDA").text(" ad adempiere e messa in mora – ").value(f.docket());
    c.add(subject);
    Paragraph intro(size, font);
    intro.text(f.chance(0.5) ? "Scrivo in nome e per conto di " : "Agisco in nome e per conto di ");
    describe(intro, f, client, f.chance(0.7));
    // describe() ends without punctuation, so the sentence goes on in the same Paragraph and the
    // caller has to bring its own comma or full stop.
    intro.text(", che mi ha conferito apposito mandato e presso il cui recapito telefonico ")
        .value(f.phone())
        .text(" potrà essere contattato.");
    c.add(intro);
    c.add(heading("PREMESSO CHE", size + 0.5, font));
    fillers(c, f, size, font, 2, 4);
    // The company and its VAT number are planted, while the contract amount is a look-alike: money
    // has to stay readable throughout these documents.
    Paragraph contract(size, font);
    contract.text("– in data ")
        .value(f.date(0))
        .text(" il mio assistito ha stipulato con ")
        .value(f.company())
        .text(", P.IVA ")
        .value(f.partita_iva())
        .text(", un contratto di appalto per l'importo di ")
        .look(f.amount())
        .text(";");
    c.add(contract);
    fillers(c, f, size, font, 1, 3);
    c.add(heading("TUTTO CIÒ PREMESSO", size + 0.5, font));
    Paragraph demand(size, font);
    demand.text("con la presente La ")
        .bold_look("INVITO E DIFFIDO")
        .text(" a corrispondere entro quindici giorni "
              "la somma di ")
        .look(f.amount())
        .text(" mediante bonifico sul conto corrente intestato al mio assistito, IBAN ")
        .value(f.iban(f.chance(0.5)))
        .text(", con avvertenza che in difetto si procederà senza ulteriore avviso ai sensi dell'")
        .look("art. 1453 c.c.")
        .text(".");
    c.add(demand);
    fillers(c, f, size, font, 1, 3);
    c.vspace(10);
    Paragraph sign(size, font);
    // The same value as in the letterhead, so the name of the lawyer has to be found in the
    // signature as well as at the top of the pages.
    sign.text("Avv. ").value(firm.title).align(Align::Right);
    c.add(sign);
    // Comes last because the footer needs the final number of pages, as in "Pagina 1 di 3"; the
    // body has to be complete by then.
    decorate_with_firm(c, firm, f, font);
}

// Notarial deed of sale.
void compravendita(ValueFactory& f, Composer& c, StandardFont font)
{
    const double size = f.number(100, 115) / 10.0;
    const Firm notary = make_firm(f, 1);
    c.add(heading("REPUBBLICA ITALIANA", size + 2, font));
    Paragraph rep(size, font);
    // Two similar numbers side by side with opposite expectations: the repertorio entry is
    // planted, the Raccolta number is a look-alike.
    rep.value(f.repertorio())
        .text("          Raccolta n. ")
        .look(QString::number(f.number(1000, 30000)))
        .align(Align::Center);
    c.add(rep);
    c.add(heading(f.chance(0.5) ? "ATTO DI COMPRAVENDITA" : "COMPRAVENDITA IMMOBILIARE", size + 1, font));
    Paragraph open(size, font);
    // The year is spelled out in words as plain text, so it counts neither as planted nor as a
    // look-alike.
    open.text("L'anno ")
        .text(ValueFactory::number_words(f.number(2019, 2025)))
        .text(", il giorno ")
        .value(f.notarial_date())
        .text(", in " + notary.town + ", nel mio studio in ")
        .value(notary.street)
        .text(". Innanzi a me, Dott. ")
        .value(notary.title)
        .text(", Notaio in " + notary.town + ", iscritto nel Collegio Notarile del distretto, sono presenti:");
    c.add(open);
    // With two or three parties, index 0 is the seller and the rest are buyers, so a deed has one
    // seller and at least one buyer.
    const int parties = f.number(2, 3);
    for (int i = 0; i < parties; ++i) {
        Paragraph party(size, font);
        party.text(QStringLiteral("%1) ").arg(i + 1));
        describe(party, f, f.person(), f.chance(0.5));
        party.text(i == 0 ? ", in qualità di parte venditrice;" : ", in qualità di parte acquirente;");
        c.add(party);
    }
    Paragraph identity(size, font);
    identity.look("Detti").text(" comparenti, della cui identità personale io Notaio sono certo, mi richiedono di "
                                "ricevere il presente atto, al quale premettono quanto segue.");
    c.add(identity);
    static const QStringList ARTICLES = {"Oggetto",  "Prezzo", "Garanzie",
                                         "Possesso", "Spese",  "Dichiarazioni urbanistiche"};
    // At most 6, the number of titles in ARTICLES; a higher limit would read past the list. At
    // least 3, so the object and price articles, indexes 0 and 1, are in every deed.
    const int articles = f.number(3, 6);
    for (int a = 0; a < articles; ++a) {
        Paragraph title(size, font);
        title.bold_look(QStringLiteral("Art. %1 – %2").arg(a + 1).arg(ARTICLES[a])).space_after(2);
        c.add(title);
        if (a == 1) {
            Paragraph price(size, font);
            price.text("Il prezzo è convenuto in ")
                .look(f.amount())
                .text(", pagato mediante bonifico dal conto IBAN ")
                .value(f.iban(true))
                .text(" con CRO ")
                .look(f.cro())
                .text(".");
            c.add(price);
        } else if (a == 0) {
            // The property gets its own address, unrelated to those of the parties. Sheet and
            // parcel numbers are look-alikes, although they follow a planted postal code.
            Paragraph object(size, font);
            QString town;
            QString province;
            const Value street = f.street();
            const Value cap = f.cap(&town, &province);
            object.text("La parte venditrice vende l'unità immobiliare sita in " + town + ", ")
                .value(street)
                .text(", CAP ")
                .value(cap)
                .text(", censita al Catasto Fabbricati al foglio ")
                .look(QString::number(f.number(1, 400)))
                .text(", particella ")
                .look(QString::number(f.number(1, 2000)))
                .text(".");
            c.add(object);
        } else {
            c.add(filler(f, size, font));
        }
    }
    Paragraph close(size, font);
    // The time has the shape 14.35. Minutes start at 10 so that they have two digits without
    // padding.
    close
        .text("Richiesto, io Notaio ho ricevuto il presente atto, da me letto ai comparenti che lo approvano. "
              "Sottoscritto alle ore ")
        .look(QStringLiteral("%1.%2").arg(f.number(9, 18)).arg(f.number(10, 59)))
        .text(".");
    c.add(close);
    decorate_with_firm(c, notary, f, font);
}

// Special power of attorney.
void procura(ValueFactory& f, Composer& c, StandardFont font)
{
    const double size = f.number(100, 115) / 10.0;
    const Firm notary = make_firm(f, 1);
    c.add(heading("PROCURA SPECIALE", size + 2, font));
    // One sentence holds two full descriptions, the person granting the power and the one
    // receiving it, so two names, birth dates and tax codes sit close together in one Paragraph.
    Paragraph who(size, font);
    who.text(f.chance(0.5) ? "Il/La sottoscritto/a " : "Io sottoscritto ");
    describe(who, f, f.person(), false);
    who.text(f.chance(0.5) ? ", con la presente nomina e costituisce procuratore speciale "
                           : ", nomino mio procuratore ");
    describe(who, f, f.person(), true);
    who.text(", affinché in mio nome e per mio conto compia gli atti di seguito indicati.");
    c.add(who);
    fillers(c, f, size, font, 2, 5);
    // A planted company and street share the sentence with a public body that has to stay.
    Paragraph company(size, font);
    company.text("In particolare il procuratore potrà rappresentarmi nei rapporti con ")
        .value(f.company())
        .text(", con sede in ")
        .value(f.street())
        .text(", e con l'")
        .look(f.public_body())
        .text(".");
    c.add(company);
    c.add(heading("AUTENTICA DI FIRMA", size + 0.5, font));
    Paragraph auth(size, font);
    auth.text("Certifico io sottoscritto Dott. ")
        .value(notary.title)
        .text(", Notaio in " + notary.town +
              ", che la firma è stata apposta in mia "
              "presenza oggi ")
        .value(f.notarial_date())
        .text(". ")
        .value(f.repertorio())
        .text(".");
    c.add(auth);
    decorate_with_firm(c, notary, f, font);
}

QString court(ValueFactory& f)
{
    // Each entry is a single word because sentenza() takes the last word of the result as the
    // town: "TRIBUNALE DI ROMA" gives "ROMA".
    static const QStringList TOWNS = {"MILANO", "ROMA", "TORINO", "NAPOLI", "BOLOGNA", "PALERMO", "FIRENZE", "BARI"};
    return (f.chance(0.6) ? QStringLiteral("TRIBUNALE ORDINARIO DI ") : QStringLiteral("TRIBUNALE DI ")) +
           f.pick(TOWNS);
}

// Court judgment.
void sentenza(ValueFactory& f, Composer& c, StandardFont font)
{
    const double size = f.number(95, 110) / 10.0;
    c.add(heading("REPUBBLICA ITALIANA", size + 2, font));
    c.add(heading("IN NOME DEL POPOLO ITALIANO", size + 1, font));
    c.add(heading(court(f), size + 1, font));
    // Kept for the whole judgment: the opening and the signature name the same judge, written in
    // two different forms, 0 and 3.
    const Person judge = f.person();
    Paragraph intro(size, font);
    intro.text("Il Giudice, dott. ")
        .value(f.name(judge, 0))
        .text(", ha pronunciato la seguente ")
        .bold_look("SENTENZA")
        .text(" nella causa civile di primo grado iscritta al ")
        .value(f.docket())
        .text(" promossa da ");
    describe(intro, f, f.person(), false);
    const Person lawyer = f.person();
    intro.text(", rappresentat" + QString(f.chance(0.5) ? "o" : "a") + " e difes" + "o dall'avv. ")
        .value(f.name(lawyer, f.chance(0.5) ? 0 : 3))
        .text(" – attore – contro ")
        .value(f.company())
        .text(", P.IVA ")
        .value(f.partita_iva())
        .text(" – convenuta –.");
    c.add(intro);
    c.add(heading("SVOLGIMENTO DEL PROCESSO", size + 0.5, font));
    // The capitalised "Parte" is a look-alike, while the witness further on is a planted name in
    // one of the forms 0 to 3.
    Paragraph facts(size, font);
    facts.text("Con atto di citazione notificato il ")
        .value(f.date(0))
        .text(", l'attore conveniva in giudizio la "
              "società chiedendo il pagamento di ")
        .look(f.amount())
        .text(". ")
        .look("Parte")
        .text(" convenuta si costituiva contestando la domanda. Veniva sentito il teste ")
        .value(f.name(f.person(), f.number(0, 3)))
        .text(".");
    c.add(facts);
    fillers(c, f, size, font, 2, 5);
    c.add(heading("MOTIVI DELLA DECISIONE", size + 0.5, font));
    // With the block above this makes between 5 and 33 filler paragraphs (2 to 15 plus 3 to 18),
    // so a judgment can run over several pages.
    fillers(c, f, size, font, 3, 6);
    c.add(heading("P.Q.M.", size + 0.5, font));
    Paragraph decision(size, font);
    decision.text("Il Tribunale, definitivamente pronunciando, condanna ")
        .value(f.company())
        .text(" al pagamento in favore di ")
        .value(f.name(f.person(), 0))
        .text(" della somma di ")
        .look(f.amount())
        .text(", oltre interessi, e delle spese di lite liquidate ai sensi del ")
        .look("D.M. 55/2014")
        .text(".");
    c.add(decision);
    Paragraph date(size, font);
    date.text("Così deciso in " + QString(court(f)).section(u' ', -1) + ", il ")
        .value(f.date(f.number(0, 2)))
        .align(Align::Left);
    c.add(date);
    Paragraph sign(size, font);
    sign.text("Il Giudice – ").value(f.name(judge, 3)).align(Align::Right);
    c.add(sign);
    // A court has no Firm, so finish is called directly and draws a page line alone, without
    // letterhead or planted values. The font is copied into the callback.
    c.finish([font](Composer& composer, int page, int pages) {
        Paragraph foot(7.5, font);
        foot.text(QStringLiteral("Sentenza – pag. %1 di %2").arg(page + 1).arg(pages)).align(Align::Center);
        composer.place(foot, page, composer.style().left, composer.style().height - 40,
                       composer.style().width - composer.style().left - composer.style().right);
    });
}

// Payment order.
void decreto(ValueFactory& f, Composer& c, StandardFont font)
{
    const double size = f.number(100, 112) / 10.0;
    // The lawyer of the applicant: the title appears in the body, and the letterhead is that of
    // the same office.
    const Firm firm = make_firm(f, 0);
    c.add(heading(court(f), size + 1.5, font));
    c.add(heading("DECRETO INGIUNTIVO", size + 1, font));
    Paragraph number(size, font);
    number.value(f.docket()).align(Align::Center);
    c.add(number);
    Paragraph body(size, font);
    body.text("Il Giudice, letto il ricorso depositato da ")
        .value(f.company())
        .text(", con sede in ")
        .value(f.street())
        .text(", P.IVA ")
        .value(f.partita_iva())
        .text(", rappresentata e difesa dall'avv. ")
        .value(firm.title)
        .text(", ritenuta la propria competenza e la regolarità della documentazione prodotta ai sensi dell'")
        .look("art. 633 c.p.c.")
        .text(",");
    c.add(body);
    c.add(heading("INGIUNGE", size + 0.5, font));
    // The debtor is described in full but without "il sig.", as the sentence goes on from "a".
    // Both amounts are look-alikes.
    Paragraph order(size, font);
    order.text("a ");
    describe(order, f, f.person(), false);
    order.text(" di pagare al ricorrente, entro quaranta giorni dalla notifica, la somma di ")
        .look(f.amount())
        .text(", oltre interessi e spese della procedura liquidate in ")
        .look(f.amount())
        .text(".");
    c.add(order);
    c.add(heading("AVVERTE", size + 0.5, font));
    Paragraph warn(size, font);
    warn.text("l'ingiunto che entro lo stesso termine può proporre opposizione ai sensi dell'")
        .look("art. 645 c.p.c.")
        .text(" e che, in mancanza, il decreto diverrà esecutivo.");
    c.add(warn);
    fillers(c, f, size, font, 1, 4);
    Paragraph date(size, font);
    date.text("Depositato in cancelleria il ").value(f.date(0));
    c.add(date);
    decorate_with_firm(c, firm, f, font);
}

// One of three small builders for table cells, matching text(), value() and look(): the choice
// between them decides whether the content is neutral, planted or a look-alike. The space after is
// 0, so rows stay tight.
Paragraph cell(const QString& text, double size, StandardFont font)
{
    Paragraph p(size, font);
    p.text(text).space_after(0);
    return p;
}

Paragraph cell_value(const Value& value, double size, StandardFont font)
{
    Paragraph p(size, font);
    p.value(value).space_after(0);
    return p;
}

Paragraph cell_look(const QString& text, double size, StandardFont font)
{
    Paragraph p(size, font);
    p.look(text).space_after(0);
    return p;
}

// Bank statement, in landscape.
void estratto_conto(ValueFactory& f, Composer& c, StandardFont font)
{
    const double size = 9;
    const Firm bank = make_firm(f, 2);
    const Person holder = f.person();
    c.add(heading("ESTRATTO CONTO CORRENTE", 13, StandardFont::Helvetica, Align::Left));
    // The IBAN and the BIC stand side by side, and of the two only the IBAN is planted.
    Paragraph who(size, font);
    who.text("Intestatario: ")
        .bold_value(f.name(holder, f.chance(0.5) ? 1 : 0))
        .text("   –   IBAN: ")
        .value(f.iban(f.chance(0.5)))
        .text("   –   BIC: ")
        .look(f.bic());
    c.add(who);
    Paragraph period(size, font);
    period.text("Periodo dal ")
        .value(f.date(0))
        .text(" al ")
        .value(f.date(0))
        .text(" – saldo iniziale ")
        .look(f.amount());
    c.add(period);
    std::vector<std::vector<Paragraph>> rows;
    // The first row holds the column titles, all look-alikes. Every row needs five cells to match
    // the five widths given to table() below.
    rows.push_back({cell_look("DATA", size, font), cell_look("VALUTA", size, font),
                    cell_look("DESCRIZIONE OPERAZIONE", size, font), cell_look("DARE", size, font),
                    cell_look("AVERE", size, font)});
    const int count = f.number(8, 22);
    for (int i = 0; i < count; ++i) {
        Paragraph description(size, font);
        description.space_after(0);
        // Five sorts of entry. The card payment and the direct debit plant nothing in the
        // description; the other three put a planted name or company into bank wording, two of
        // them with an IBAN or a phone number.
        switch (f.number(0, 4)) {
        case 0:
            description.text("BONIFICO A FAVORE DI ").value(f.name(f.person(), 1)).text(" CRO ").look(f.cro());
            break;
        case 1:
            description.text("BONIFICO DA ").value(f.company(1)).text(" IBAN ").value(f.iban(false));
            break;
        case 2:
            description.text("PAGAMENTO POS ").look(QString::number(f.number(100000, 999999))).text(" ").look(f.bic());
            break;
        case 3:
            description.text("ADDEBITO SDD ").look(f.public_body().toUpper()).text(" RIF. ").look(f.cro());
            break;
        default:
            description.text("GIROCONTO ").value(f.name(f.person(), 2)).text(" TEL. ").value(f.mobile());
            break;
        }
        // Drawn once per row so that exactly one of the two amount columns is filled: a debit puts
        // the amount in the fourth cell and leaves the fifth empty, a credit the other way round.
        const bool debit = f.chance(0.6);
        rows.push_back({cell_value(f.date(0), size, font), cell_value(f.date(0), size, font), description,
                        debit ? cell_look(f.amount(), size, font) : cell(QString(), size, font),
                        debit ? cell(QString(), size, font) : cell_look(f.amount(), size, font)});
    }
    // One width per column, with the description given a little over half: 5.5 of 10.5. The flag
    // is true for the two tables that start with a row of titles, here and in elenco().
    c.table({1.1, 1.1, 5.5, 1.4, 1.4}, rows, true);
    fillers(c, f, size, font, 0, 2);
    decorate_with_firm(c, bank, f, font);
}

// Transfer order, a form laid out as a table.
void bonifico(ValueFactory& f, Composer& c, StandardFont font)
{
    const double size = 10;
    const Firm bank = make_firm(f, 2);
    c.add(heading(f.chance(0.5) ? "DISPOSIZIONE DI BONIFICO SEPA" : "ORDINE DI BONIFICO", 13, font, Align::Left));
    const Person from = f.person();
    const Person to = f.person();
    std::vector<std::vector<Paragraph>> rows;
    // Each row pairs a plain label with its content. Name and tax code of the payer come from the
    // same person, so they fit together.
    rows.push_back({cell("Ordinante", size, font), cell_value(f.name(from, f.number(0, 2)), size, font)});
    rows.push_back(
        {cell("Codice fiscale ordinante", size, font), cell_value(f.codice_fiscale(from, f.chance(0.2)), size, font)});
    rows.push_back({cell("IBAN ordinante", size, font), cell_value(f.iban(true), size, font)});
    // The payee is a company in about half of the documents, otherwise the person drawn above.
    rows.push_back({cell("Beneficiario", size, font),
                    f.chance(0.5) ? cell_value(f.company(), size, font) : cell_value(f.name(to, 1), size, font)});
    rows.push_back({cell("IBAN beneficiario", size, font), cell_value(f.iban(f.chance(0.5)), size, font)});
    rows.push_back({cell("BIC", size, font), cell_look(f.bic(), size, font)});
    rows.push_back({cell("Importo", size, font), cell_look(f.amount(), size, font)});
    // Built by hand because the cell mixes plain text, look-alikes and a planted value, which the
    // cell helpers cannot do: invoice number and year have to stay, the date between them has to
    // go.
    Paragraph reason(size, font);
    reason.space_after(0)
        .text("Saldo fattura n. ")
        .look(f.six_digits())
        .text(" del ")
        .value(f.date(0))
        .text(f.chance(0.5) ? " – rif. pratica " : " – ")
        .look(f.year());
    rows.push_back({cell("Causale", size, font), reason});
    rows.push_back({cell("CRO / TRN", size, font), cell_look(f.cro(), size, font)});
    rows.push_back({cell("Data esecuzione", size, font), cell_value(f.date(0), size, font)});
    rows.push_back({cell("Recapito telefonico", size, font), cell_value(f.phone(), size, font)});
    // No row of titles here, so the flag is false.
    c.table({1, 2.2}, rows, false);
    fillers(c, f, size, font, 1, 3);
    decorate_with_firm(c, bank, f, font);
}

// Company register extract.
void visura(ValueFactory& f, Composer& c, StandardFont font)
{
    const double size = 9.5;
    c.add(heading("VISURA ORDINARIA SOCIETÀ DI CAPITALE", 13, StandardFont::HelveticaBold, Align::Left));
    // Form 1 is favoured; otherwise any form from 0 to 5 can come, 1 included.
    const Value company = f.company(f.chance(0.5) ? 1 : f.number(0, 5));
    QString town;
    QString province;
    // Drawn once for the whole extract: the province goes into the seat, the REA number in the
    // table and the one near the end, and the town is repeated there as well.
    const Value street = f.street();
    const Value cap = f.cap(&town, &province);
    Paragraph name(12, StandardFont::Helvetica);
    name.bold_value(company);
    c.add(name);
    std::vector<std::vector<Paragraph>> rows;
    Paragraph seat(size, font);
    seat.space_after(0).text(town + " (" + province + ") ").value(street).text(" CAP ").value(cap);
    rows.push_back({cell("Indirizzo Sede legale", size, font), seat});
    rows.push_back({cell("Domicilio digitale/PEC", size, font),
                    cell_value(f.office_email(QStringLiteral("legalmail")), size, font)});
    rows.push_back({cell("Numero REA", size, font), cell_value(f.rea(province), size, font)});
    const Value vat = f.partita_iva();
    // The same number fills this row and the next, so it is planted twice. This copy names its
    // kind, partita_iva, explicitly and takes text and words from vat.
    rows.push_back({cell("Codice fiscale e n. iscr. al Registro Imprese", size, font),
                    cell_value({"partita_iva", vat.text, vat.words}, size, font)});
    rows.push_back({cell("Partita IVA", size, font), cell_value(vat, size, font)});
    static const QStringList FORMS = {"società a responsabilità limitata", "società per azioni",
                                      "società a responsabilità limitata semplificata", "società in nome collettivo"};
    rows.push_back({cell("Forma giuridica", size, font), cell(f.pick(FORMS), size, font)});
    rows.push_back({cell("Data atto di costituzione", size, font), cell_value(f.date(0), size, font)});
    rows.push_back({cell("Capitale sociale", size, font), cell_look(f.amount(), size, font)});
    // Three groups such as 46.21.3, a look-alike made of digits and dots.
    rows.push_back(
        {cell("Codice ATECO", size, font),
         cell_look(QStringLiteral("%1.%2.%3").arg(f.number(10, 96)).arg(f.number(10, 99)).arg(f.number(0, 9)), size,
                   font)});
    c.table({1.3, 2.4}, rows, false);
    c.add(heading("AMMINISTRATORI", 11, font, Align::Left));
    const int n = f.number(1, 4);
    for (int i = 0; i < n; ++i) {
        // One person per round: the name, birth date and tax code below belong together.
        const Person p = f.person();
        Paragraph who(size, font);
        who.bold_value(f.name(p, 1)).text(f.chance(0.5) ? " – Amministratore unico" : " – Consigliere");
        c.add(who);
        Paragraph data(size, font);
        data.text(born(p) + p.birth_town + " (" + p.province + ") il ")
            .value(f.birth_date(p, 0))
            .text(" – Codice fiscale: ")
            .value(f.codice_fiscale(p, f.chance(0.2)));
        c.add(data);
    }
    // A REA number in running prose, besides the one in the table, so the set holds both layouts.
    Paragraph rea_inline(size, font);
    rea_inline.text("Estremi di iscrizione: REA ")
        .value(f.rea(province))
        .text(" del ")
        .value(f.date(0))
        .text(" presso la ")
        .look("Camera di Commercio")
        .text(" di " + town + ".");
    c.add(rea_inline);
    fillers(c, f, size, font, 0, 2);
    // As in sentenza(), a page line without letterhead.
    c.finish([font](Composer& composer, int page, int pages) {
        Paragraph foot(7.5, font);
        foot.text(QStringLiteral("Documento n. T 4 estratto dal Registro Imprese – pagina %1 di %2")
                      .arg(page + 1)
                      .arg(pages))
            .align(Align::Center);
        composer.place(foot, page, composer.style().left, composer.style().height - 40,
                       composer.style().width - composer.style().left - composer.style().right);
    });
}

// Employment letter.
void lavoro(ValueFactory& f, Composer& c, StandardFont font)
{
    const double size = f.number(100, 112) / 10.0;
    const Firm employer = make_firm(f, 2);
    // The worker is the addressee, the one greeted and the holder of the tax code, so the same
    // name can appear in two different forms in one letter.
    const Person worker = f.person();
    letter_place_date(c, f, size, font, employer);
    recipient(c, f, size, font, worker);
    Paragraph subject(size, font);
    subject.bold(f.chance(0.5) ? "Oggetto: lettera di assunzione" : "Oggetto: contestazione disciplinare");
    c.add(subject);
    Paragraph hello(size, font);
    hello.text(worker.female ? "Gentile Sig.ra " : "Gentile Sig. ")
        .value(f.name(worker, f.chance(0.7) ? 0 : 3))
        .text(",");
    c.add(hello);
    // The employer is planted in the body and again in the letterhead.
    Paragraph body(size, font);
    body.text("con la presente Le comunichiamo che ")
        .value(employer.title)
        .text(" intende instaurare con Lei (C.F. ")
        .value(f.codice_fiscale(worker, f.chance(0.2)))
        .text(") un rapporto di lavoro subordinato a decorrere dal ")
        .value(f.date(1))
        .text(", con retribuzione lorda annua di ")
        .look(f.amount())
        .text(".");
    c.add(body);
    fillers(c, f, size, font, 2, 4);
    // A dense line of contact data: a name, a phone number and an e-mail address are planted with
    // only a few words between them.
    Paragraph contact(size, font);
    contact.text("Per ogni chiarimento può rivolgersi all'ufficio del personale, referente ")
        .value(f.name(f.person(), 3))
        .text(", tel. ")
        .value(f.phone())
        .text(", e-mail ")
        .value(f.email(f.person()))
        .text(".");
    c.add(contact);
    Paragraph bank(size, font);
    bank.text("La retribuzione sarà accreditata sul conto IBAN ").value(f.iban(true)).text(" da Lei indicato.");
    c.add(bank);
    Paragraph sign(size, font);
    // The label and the name are two right-aligned paragraphs; no space after the first keeps them
    // together.
    sign.text("Il legale rappresentante").align(Align::Right).space_after(0);
    c.add(sign);
    Paragraph sign_name(size, font);
    sign_name.value(f.name(f.person(), 0)).align(Align::Right);
    c.add(sign_name);
    decorate_with_firm(c, employer, f, font);
}

// Medical letter.
void medica(ValueFactory& f, Composer& c, StandardFont font)
{
    const double size = f.number(95, 108) / 10.0;
    // 3 falls to the default branch of make_firm, the medical office.
    const Firm clinic = make_firm(f, 3);
    const Person patient = f.person();
    c.add(heading(f.chance(0.5) ? "RELAZIONE MEDICA" : "CERTIFICATO MEDICO", size + 2, font));
    Paragraph who(size, font);
    who.text("Si certifica che ");
    describe(who, f, patient, true);
    // The endings follow the patient: "è stata visitata" or "è stato visitato".
    who.text(", telefono ")
        .value(f.phone())
        .text(", è stat" + QString(patient.female ? "a" : "o") + " visitat" + QString(patient.female ? "a" : "o") +
              " in data ")
        .value(f.date(0))
        .text(".");
    c.add(who);
    // Plain prose, recorded neither as planted nor as a look-alike. Nothing below prevents the
    // same sentence from being picked twice.
    static const QStringList FINDINGS = {
        "All'esame obiettivo si rileva lieve limitazione funzionale della spalla destra, senza segni di lesione acuta.",
        "Il quadro clinico è compatibile con lombosciatalgia, per la quale si consiglia riposo e terapia antalgica.",
        "Gli esami ematochimici risultano nella norma; si consiglia controllo tra sei mesi.",
        "Si prescrive ciclo di fisioterapia di dieci sedute presso struttura convenzionata.",
        "La prognosi è di giorni quindici salvo complicazioni.",
    };
    const int n = f.number(2, 4);
    for (int i = 0; i < n; ++i) {
        Paragraph p(size, font);
        p.text(f.pick(FINDINGS));
        c.add(p);
    }
    fillers(c, f, size, font, 0, 2);
    Paragraph doctor(size, font);
    doctor.text("Il medico curante – ").value(clinic.title).align(Align::Right);
    c.add(doctor);
    decorate_with_firm(c, clinic, f, font);
}

// Residential lease.
void locazione(ValueFactory& f, Composer& c, StandardFont font)
{
    const double size = f.number(95, 108) / 10.0;
    c.add(heading("CONTRATTO DI LOCAZIONE AD USO ABITATIVO", size + 1.5, font));
    Paragraph law(size, font);
    // Only "L. 431/1998" is a look-alike; the article and comma numbers before it are plain text
    // and have no entry in the truth.
    law.text("(ai sensi dell'art. 2, comma 3, della ").look("L. 431/1998").text(")").align(Align::Center);
    c.add(law);
    Paragraph landlord(size, font);
    landlord.text(f.chance(0.5) ? "Con la presente scrittura privata " : "Tra ");
    describe(landlord, f, f.person(), true);
    landlord.text(", di seguito «locatore»,");
    c.add(landlord);
    // The tenant carries one planted value more than the landlord, the phone number.
    Paragraph tenant(size, font);
    tenant.text("e ");
    describe(tenant, f, f.person(), true);
    tenant.text(", tel. ").value(f.phone()).text(", di seguito «conduttore», si conviene quanto segue.");
    c.add(tenant);
    static const QStringList TITLES = {"Canone",  "Durata",       "Deposito cauzionale", "Oneri accessori",
                                       "Recesso", "Manutenzione", "Registrazione"};
    // Bounded by the 7 entries of TITLES. The minimum of 4 guarantees the rent and term articles
    // at indexes 0 and 1.
    const int articles = f.number(4, 7);
    for (int a = 0; a < articles; ++a) {
        Paragraph title(size, font);
        // A long dash or a hyphen, so the headings vary in the character before the title.
        const QString dash = f.chance(0.7) ? QStringLiteral(" – ") : QStringLiteral(" - ");
        title.bold_look(QStringLiteral("Art. %1").arg(a + 1) + dash + TITLES[a]).space_after(2);
        c.add(title);
        if (a == 0) {
            Paragraph rent(size, font);
            rent.text("Il canone annuo è convenuto in ")
                .look(f.amount())
                .text(", da corrispondersi in rate mensili "
                      "mediante bonifico sul conto IBAN ")
                .value(f.iban(f.chance(0.5)))
                .text(" intestato al locatore.");
            c.add(rent);
        } else if (a == 1) {
            Paragraph term(size, font);
            term.text("La locazione ha durata di anni quattro a decorrere dal ")
                .value(f.date(1))
                .text(", rinnovabile ai sensi della ")
                .look("L. 392/1978")
                .text(".");
            c.add(term);
        } else {
            c.add(filler(f, size, font));
        }
    }
    Paragraph sign(size, font);
    QString town;
    QString province;
    // Called for the town alone: the returned postal code is dropped and not printed, so it is not
    // planted.
    f.cap(&town, &province);
    sign.text("Letto, approvato e sottoscritto. " + town + ", ").value(f.date(0)).text(".");
    c.add(sign);
    // The lease is between private persons and has no office, so the footer holds page numbers and
    // signature lines only.
    c.finish([font](Composer& composer, int page, int pages) {
        Paragraph foot(7.5, font);
        foot.text(QStringLiteral("Pagina %1 di %2 – firma del locatore ______ firma del conduttore ______")
                      .arg(page + 1)
                      .arg(pages))
            .align(Align::Center);
        composer.place(foot, page, composer.style().left, composer.style().height - 40,
                       composer.style().width - composer.style().left - composer.style().right);
    });
}

// A list of people with COGNOME NOME columns, in landscape.
void elenco(ValueFactory& f, Composer& c, StandardFont font)
{
    const double size = 8.5;
    // The list is issued by a law office or by a company.
    const Firm firm = make_firm(f, f.chance(0.5) ? 0 : 2);
    static const QStringList TITLES = {"ELENCO DEI CREDITORI", "ELENCO DEI PARTECIPANTI", "ELENCO DEI DIPENDENTI",
                                       "ELENCO SOCI"};
    c.add(heading(f.pick(TITLES), 12, font, Align::Left));
    Paragraph ref(size, font);
    ref.text("Procedura ").value(f.docket()).text(" – aggiornato al ").value(f.date(0));
    c.add(ref);
    std::vector<std::vector<Paragraph>> rows;
    // Every title but "N." is a look-alike; "COGNOME NOME" in particular has the shape of a name
    // in capitals. Seven cells per row, as many as the widths given to table().
    rows.push_back({cell("N.", size, font), cell_look("COGNOME NOME", size, font),
                    cell_look("CODICE FISCALE", size, font), cell_look("DATA DI NASCITA", size, font),
                    cell_look("TELEFONO", size, font), cell_look("E-MAIL", size, font),
                    cell_look("IMPORTO", size, font)});
    // Five planted values per row make 60 to 150 places in the table.
    const int count = f.number(12, 30);
    for (int i = 0; i < count; ++i) {
        // A row describes one person: tax code, birth date and e-mail are made from the person
        // named in it. The phone number is a free draw.
        const Person p = f.person();
        rows.push_back(
            {cell(QString::number(i + 1), size, font), cell_value(f.name(p, f.chance(0.8) ? 1 : 2), size, font),
             cell_value(f.codice_fiscale(p, f.chance(0.1)), size, font), cell_value(f.birth_date(p, 0), size, font),
             cell_value(f.phone(), size, font), cell_value(f.email(p), size, font), cell_look(f.amount(), size, font)});
    }
    c.table({0.4, 2.1, 1.9, 1.1, 1.5, 2.9, 1.3}, rows, true);
    decorate_with_firm(c, firm, f, font);
}

}  // namespace

// The order must match the cases in compose_document, as the same index chooses name and layout.
// The modulo folds larger numbers back; GENRE_COUNT must not exceed the twelve names.
QString genre_name(int genre)
{
    static const QStringList NAMES = {"diffida",  "compravendita", "procura", "sentenza", "decreto",   "estratto_conto",
                                      "bonifico", "visura",        "lavoro",  "medica",   "locazione", "elenco"};
    return NAMES[genre % GENRE_COUNT];
}

// Fills writer with the pages and truth with the genre and, through the Composer, the places. The
// name of the document is left to the caller.
void compose_document(int genre, ValueFactory& f, PdfWriter& writer, DocumentTruth& truth)
{
    // Drawn before the page style, so the same seed gives the same font whatever the genre.
    const StandardFont font = body_font(f);
    truth.genre = genre_name(genre);
    switch (genre % GENRE_COUNT) {
    // Each case has its own braces because it declares a Composer; the scope also ends it before
    // the caller saves the writer.
    case 0: {
        Composer c(writer, truth, portrait(f));
        diffida(f, c, font);
        break;
    }
    case 1: {
        Composer c(writer, truth, portrait(f));
        compravendita(f, c, font);
        break;
    }
    case 2: {
        Composer c(writer, truth, portrait(f));
        procura(f, c, font);
        break;
    }
    case 3: {
        // The judgment is set in two columns in about half of the documents; the medical letter
        // and the lease do so less often.
        Composer c(writer, truth, portrait(f, f.chance(0.5) ? 2 : 1));
        sentenza(f, c, font);
        break;
    }
    case 4: {
        Composer c(writer, truth, portrait(f));
        decreto(f, c, font);
        break;
    }
    case 5: {
        // Landscape for the wide tables, here and in elenco().
        Composer c(writer, truth, landscape(f));
        estratto_conto(f, c, font);
        break;
    }
    case 6: {
        Composer c(writer, truth, portrait(f));
        bonifico(f, c, font);
        break;
    }
    case 7: {
        Composer c(writer, truth, portrait(f));
        visura(f, c, font);
        break;
    }
    case 8: {
        Composer c(writer, truth, portrait(f));
        lavoro(f, c, font);
        break;
    }
    case 9: {
        Composer c(writer, truth, portrait(f, f.chance(0.4) ? 2 : 1));
        medica(f, c, font);
        break;
    }
    case 10: {
        Composer c(writer, truth, portrait(f, f.chance(0.3) ? 2 : 1));
        locazione(f, c, font);
        break;
    }
    // Takes what the cases above leave, which is elenco, the last entry in NAMES.
    default: {
        Composer c(writer, truth, landscape(f));
        elenco(f, c, font);
        break;
    }
    }
}

}  // namespace celanto::quality
