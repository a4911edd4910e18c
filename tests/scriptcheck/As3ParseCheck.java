// Parses ActionScript 3 files with Apache Royale's compiler front end (through its source
// formatter, which parses without resolving any type) and prints, per file with problems,
// one line: path TAB line TAB column TAB message of its first problem. Each file gets a
// fresh formatter: the formatter's own command line stops reporting parse errors after
// the first file that has some.
//   java -cp formatter.jar:compiler.jar As3ParseCheck.java LIST_FILE
// LIST_FILE holds one path a line.
import java.io.File;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;

import org.apache.royale.compiler.problems.ICompilerProblem;
import org.apache.royale.formatter.FORMATTER;

public class As3ParseCheck {
    public static void main(String[] args) throws Exception {
        for (String path : Files.readAllLines(Paths.get(args[0]))) {
            if (path.isEmpty()) continue;
            List<ICompilerProblem> problems = new ArrayList<>();
            String message = null;
            try {
                new FORMATTER().formatFile(new File(path), problems);
            } catch (Throwable t) {
                message = "parser stopped: " + t;
            }
            if (message == null && problems.isEmpty()) continue;
            int line = 0, column = 0;
            if (!problems.isEmpty()) {
                ICompilerProblem p = problems.get(0);
                line = p.getLine() + 1;
                column = p.getColumn() + 1;
                message = p.getClass().getSimpleName() + ": " + p.toString();
            }
            System.out.println(path + "\t" + line + "\t" + column + "\t" + message.replace('\n', ' ').replace('\t', ' '));
        }
    }
}
